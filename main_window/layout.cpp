/*
 * Pure geometry for the main window: a screen's twips per pixel, rounded and kept within 15..20,
 * and the help panel centred in its outer area.
 */
#include "main_window/layout.h"

#include <cmath>

namespace qob {

std::int16_t ClampedTwipsPerPixel(double screen_twips_per_pixel) {
  double rounded = std::round(screen_twips_per_pixel);
  // NaN fails both tests; 17.6 gives 18, and 22 gives 15.
  if (!(rounded >= 15 && rounded <= 20)) return 15;
  return static_cast<std::int16_t>(rounded);
}

PanelGeometry HelpPanelGeometry(double outer_width, double outer_height, double fx, double fy) {
  PanelGeometry panel{};
  panel.width = outer_width - 25 * fx;
  panel.height = outer_height - 100 * fy;
  panel.left = (outer_width - panel.width) / 2;
  panel.top = (outer_height - panel.height) / 2;
  return panel;
}

}  // namespace qob
