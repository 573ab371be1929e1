#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <span>

namespace qob {

// Every picture of the menu, drawn as vector art and compiled into the program.
enum class Art { Background, Welcome, Credits, SearchButton, SearchButtonOver, Indicator, Icon };

// Logical pixel size of a picture: the size the windows lay it out at.
QSize ArtSize(Art art);

// Renders a picture at its logical size times scale, in pixels times the ratio; the pixmap carries that device
// pixel ratio, so it paints at its scaled logical size. The art is vector art, crisp at any scale. Null only if the
// compiled-in resource is missing.
QPixmap RenderArt(Art art, qreal device_pixel_ratio = 1.0, qreal scale = 1.0);

// The window icon, rendered at several sizes so every place that shows it gets crisp pixels.
QIcon AppIcon();

// A named region of the background picture, in picture pixels; the controls of the main window
// are placed over these, so the art must keep them exactly.
struct ArtRegion {
  const char* name;
  QRect pixels;
};

std::span<const ArtRegion> BackgroundRegions();

}  // namespace qob
