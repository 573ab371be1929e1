#include "assets/art.h"

#include <QPainter>
#include <QSvgRenderer>

namespace qob {
namespace {

struct ArtFile {
  const char* resource;
  QSize size;
};

ArtFile FileOf(Art art) {
  switch (art) {
    case Art::Background:
      return {":/background.svg", {640, 456}};
    case Art::Welcome:
      return {":/welcome.svg", {640, 480}};
    case Art::Credits:
      return {":/credits.svg", {640, 456}};
    case Art::SearchButton:
      return {":/search_button.svg", {28, 28}};
    case Art::SearchButtonOver:
      return {":/search_button_over.svg", {28, 28}};
    case Art::Indicator:
      return {":/indicator.svg", {14, 13}};
    case Art::Icon:
      return {":/icon.svg", {32, 32}};
  }
  return {":/icon.svg", {32, 32}};
}

// Inclusive pixel ranges, as the layout gives them: left–right, top–bottom.
constexpr QRect Pixels(int left, int right, int top, int bottom) {
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

constexpr ArtRegion kBackgroundRegions[] = {
    {"title art", Pixels(0, 240, 0, 80)},
    {"digit rows", Pixels(205, 639, 0, 55)},
    {"systems caption", Pixels(394, 553, 53, 62)},
    {"issue badge", Pixels(283, 339, 61, 117)},
    {"search caption", Pixels(13, 123, 98, 107)},
    {"search field", Pixels(12, 208, 113, 132)},
    {"title list frame", Pixels(14, 250, 143, 402)},
    {"description box", Pixels(260, 622, 124, 391)},
    {"destination caption", Pixels(369, 530, 409, 421)},
    {"destination field", Pixels(367, 536, 424, 443)},
    {"install caption", Pixels(286, 354, 430, 439)},
    {"exit caption", Pixels(577, 616, 430, 439)},
    {"key hint", Pixels(3, 215, 444, 452)},
};

QPixmap RenderFile(const ArtFile& file, QSize pixels, qreal ratio) {
  QSvgRenderer renderer{QString::fromLatin1(file.resource)};
  if (!renderer.isValid()) return {};
  QPixmap pixmap(pixels);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
  }
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

}  // namespace

QSize ArtSize(Art art) {
  return FileOf(art).size;
}

QPixmap RenderArt(Art art, qreal device_pixel_ratio, qreal scale) {
  const ArtFile file = FileOf(art);
  const QSize pixels = (QSizeF(file.size) * scale * device_pixel_ratio).toSize();
  return RenderFile(file, pixels, device_pixel_ratio);
}

QIcon AppIcon() {
  const ArtFile file = FileOf(Art::Icon);
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64}) icon.addPixmap(RenderFile(file, QSize(side, side), 1.0));
  return icon;
}

std::span<const ArtRegion> BackgroundRegions() {
  return kBackgroundRegions;
}

}  // namespace qob
