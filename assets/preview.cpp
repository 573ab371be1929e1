// Dev tool: writes every picture to PNG (at ratio 1 and 2) and the background with its regions outlined,
// so the art can be looked at while it is drawn. Not part of the program.
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

#include "assets/art.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath());
  const struct {
    qob::Art art;
    const char* name;
  } all[] = {{qob::Art::Background, "background"},
             {qob::Art::Welcome, "welcome"},
             {qob::Art::Credits, "credits"},
             {qob::Art::SearchButton, "search_button"},
             {qob::Art::SearchButtonOver, "search_button_over"},
             {qob::Art::Indicator, "indicator"},
             {qob::Art::Icon, "icon"}};
  for (const auto& entry : all) {
    for (int ratio : {1, 2}) {
      const QString file = out.filePath(QString("%1@%2x.png").arg(QLatin1String(entry.name)).arg(ratio));
      if (!qob::RenderArt(entry.art, ratio).save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    }
  }
  QImage regions = qob::RenderArt(qob::Art::Background).toImage().convertToFormat(QImage::Format_RGB32);
  {
    QPainter painter(&regions);
    painter.setPen(QColor(0, 255, 255, 160));
    for (const qob::ArtRegion& region : qob::BackgroundRegions()) painter.drawRect(region.pixels);
  }
  regions.scaled(regions.size() * 2).save(out.filePath("background_regions@2x.png"));
  return 0;
}
