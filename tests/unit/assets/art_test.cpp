/*
 * Renders the program's pictures and checks them by pixel colour: each picture has its stated
 * size, doubles at density 2 and is not one flat colour. The background must place every named
 * region from BackgroundRegions inside itself, draw white fields, one-pixel red frames, a black
 * box and coloured captions where those regions say, and show each of four colours outside all
 * regions. Region, CountIn and Edge turn a region name into the pixels these checks count.
 */
#include "assets/art.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/qt_application.h"

namespace qob {
namespace {

// A QGuiApplication must exist before any QPixmap is made, so it is set up once when the file
// loads; the pointer is only held.
[[maybe_unused]] const auto* const kApplication = testing::AddQtApplication<QGuiApplication>(false);

// Colour classes as a person sees them; thresholds leave room for antialiased edges.
bool IsWhite(QRgb c) {
  return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220;
}
bool IsBlack(QRgb c) {
  return qRed(c) < 16 && qGreen(c) < 16 && qBlue(c) < 16;
}
bool IsRed(QRgb c) {
  return qRed(c) > 170 && qGreen(c) < 90 && qBlue(c) < 90;
}
bool IsYellow(QRgb c) {
  return qRed(c) > 170 && qGreen(c) > 170 && qBlue(c) < 100;
}
bool IsGreen(QRgb c) {
  return qGreen(c) > 140 && qRed(c) < 110 && qBlue(c) < 110;
}
bool IsBlue(QRgb c) {
  // Blue lets green reach 149 while IsGreen keeps red and blue under 110, so the two classes need
  // not agree on a bluish green.
  return qBlue(c) > 140 && qRed(c) < 110 && qGreen(c) < 150;
}

using ColourTest = std::function<bool(QRgb)>;

// Finds a region by name with a linear search. An unknown name records a failure and returns a
// null QRect, whose bottom is -1 and right is -1, so CountIn over it counts nothing.
QRect Region(const std::string& name) {
  for (const ArtRegion& region : BackgroundRegions())
    if (name == region.name) return region.pixels;
  ADD_FAILURE() << "no region " << name;
  return {};
}

// QRect's right() and bottom() are inclusive, so a 3-by-2 rect at (10,5) visits x 10..12 and y
// 5..6: six pixels, matching width times height.
int CountIn(const QImage& image, const QRect& rect, const ColourTest& test) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) count += test(image.pixel(x, y)) ? 1 : 0;
  return count;
}

// Top and bottom rows are taken whole and the sides skip both corners, so each border pixel
// appears once: a 3-by-3 rect gives 6 plus 2, or 8 points.
std::vector<QPoint> Edge(const QRect& r) {
  std::vector<QPoint> points;
  for (int x = r.left(); x <= r.right(); ++x) points.insert(points.end(), {{x, r.top()}, {x, r.bottom()}});
  for (int y = r.top() + 1; y < r.bottom(); ++y) points.insert(points.end(), {{r.left(), y}, {r.right(), y}});
  return points;
}

QImage Background() {
  // RGB32 makes pixel() return opaque colours, whatever format the pixmap was rendered in.
  return RenderArt(Art::Background).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(Art, EveryPictureRendersAtItsSizeAndAtDoubleDensity) {
  const std::vector<Art> all = {Art::Background,       Art::Welcome,   Art::Credits, Art::SearchButton,
                                Art::SearchButtonOver, Art::Indicator, Art::Icon};
  for (Art art : all) {
    SCOPED_TRACE(static_cast<int>(art));
    const QSize size = ArtSize(art);
    const QPixmap normal = RenderArt(art);
    ASSERT_FALSE(normal.isNull());
    EXPECT_EQ(normal.size(), size);
    const QPixmap dense = RenderArt(art, 2.0);
    EXPECT_EQ(dense.size(), size * 2);
    EXPECT_EQ(dense.devicePixelRatio(), 2.0);
    EXPECT_EQ(dense.deviceIndependentSize().toSize(), size);
    // A picture of one flat colour means the drawing did not render.
    const QImage image = normal.toImage();
    const QRgb first = image.pixel(0, 0);
    // Fewer pixels matching the top-left one than the whole area proves at least one pixel
    // differs.
    EXPECT_LT(CountIn(image, image.rect(), [first](QRgb c) { return c == first; }), size.width() * size.height());
  }
  EXPECT_EQ(ArtSize(Art::Background), QSize(640, 456));
  EXPECT_EQ(ArtSize(Art::Welcome), QSize(640, 480));
  const QIcon icon = AppIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));
}

TEST(Art, BackgroundDrawsEveryRegionWhereTheControlsExpectIt) {
  const QImage image = Background();
  ASSERT_EQ(image.size(), QSize(640, 456));
  for (const ArtRegion& region : BackgroundRegions()) {
    SCOPED_TRACE(region.name);
    EXPECT_TRUE(image.rect().contains(region.pixels));
  }

  // The fields' rounded ends leave the corners to the art; their inside, one radius in, is all white.
  for (const char* name : {"search field", "destination field"}) {
    SCOPED_TRACE(name);
    const QRect field = Region(name);
    // Insets by half the height on each side, the radius of the rounded ends: a 200-by-24 field
    // loses 12 from each side and 1 from top and bottom, leaving 176 by 22.
    const QRect inside = field.adjusted(field.height() / 2, 1, -field.height() / 2, -1);
    EXPECT_EQ(CountIn(image, inside, IsWhite), inside.width() * inside.height());
    // Through its middle the field reaches its ends and stops there, so the text box lines up with it.
    const QPoint mid = field.center();
    const QRect across(QPoint(field.left() + 1, mid.y()), QPoint(field.right() - 1, mid.y()));
    const QRect down(QPoint(mid.x(), field.top() + 1), QPoint(mid.x(), field.bottom() - 1));
    EXPECT_EQ(CountIn(image, across, IsWhite), across.width());
    EXPECT_EQ(CountIn(image, down, IsWhite), down.height());
    // These four pixels just past the field's ends must not be white, so the field ends exactly
    // where its region does.
    for (QPoint beyond : {QPoint(field.left() - 1, mid.y()), QPoint(field.right() + 1, mid.y()),
                          QPoint(mid.x(), field.top() - 1), QPoint(mid.x(), field.bottom() + 1)})
      EXPECT_FALSE(IsWhite(image.pixel(beyond))) << beyond.x() << "," << beyond.y();
  }

  // One-pixel red frames: red all round, and not red just inside, so a list laid inside them fits exactly.
  for (const char* name : {"title list frame", "description box"}) {
    SCOPED_TRACE(name);
    const QRect frame = Region(name);
    for (QPoint p : Edge(frame)) ASSERT_TRUE(IsRed(image.pixel(p))) << p.x() << "," << p.y();
    // The ring one pixel in must not be red, so each frame is exactly one pixel thick.
    for (QPoint p : Edge(frame.adjusted(1, 1, -1, -1))) ASSERT_FALSE(IsRed(image.pixel(p))) << p.x() << "," << p.y();
  }
  const QRect box_inside = Region("description box").adjusted(1, 1, -1, -1);
  EXPECT_EQ(CountIn(image, box_inside, IsBlack), box_inside.width() * box_inside.height());

  struct Caption {
    const char* name;
    ColourTest colour;
  };
  const std::vector<Caption> captions = {
      {"systems caption", IsWhite}, {"search caption", IsWhite}, {"destination caption", IsWhite},
      {"install caption", IsRed},   {"exit caption", IsRed},     {"key hint", IsYellow},
      {"issue badge", IsGreen},
  };
  for (const Caption& caption : captions) {
    SCOPED_TRACE(caption.name);
    const QRect rect = Region(caption.name);
    // Lettering covers a good share of its box: a caption drawn elsewhere or in another colour fails.
    EXPECT_GT(CountIn(image, rect, caption.colour), rect.width() * rect.height() / 8);
  }

  struct Streak {
    const char* colour_name;
    ColourTest colour;
  };
  const std::vector<Streak> streaks = {{"red", IsRed}, {"yellow", IsYellow}, {"blue", IsBlue}, {"green", IsGreen}};
  for (const Streak& streak : streaks) {
    SCOPED_TRACE(streak.colour_name);
    int outside = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        bool in_region = false;
        for (const ArtRegion& region : BackgroundRegions()) in_region = in_region || region.pixels.contains(x, y);
        // A pixel counts only when no region contains it.
        outside += !in_region && streak.colour(image.pixel(x, y)) ? 1 : 0;
      }
    // Each colour must cover over 500 such pixels, so it shows in the background itself, not only
    // in captions and frames.
    EXPECT_GT(outside, 500);
  }
}

}  // namespace
}  // namespace qob
