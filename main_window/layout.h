#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qob {

// Where a control of the main window lies, in twips from the top-left corner of the client area.
struct ControlPlacement {
  std::string_view name;
  int left;
  int top;
  int width;
  int height;
};

// Every placed control of qob_main, one a line.
// clang-format off
inline constexpr std::array<ControlPlacement, 32> kMainWindowLayout = {{
    {"txtBuscar", 240, 1740, 2775, 240},
    {"pbSQLExecute", 3315, 1650, 450, 450},
    {"lTitulos", 240, 2160, 3495, 3870},
    {"lTemas", 240, 2160, 3495, 3930},
    {"lblSystem", 3975, 1920, 1125, 195},
    {"Label1", 5600, 1920, 1305, 195},
    {"Label2", 7920, 1920, 1245, 195},
    {"lblArchivo", 3975, 2160, 1635, 195},
    {"lblZipped", 5880, 2160, 450, 195},
    {"lblUnzipped", 6360, 2160, 570, 195},
    {"lblCarpeta", 7320, 2160, 1875, 195},
    {"descripcion_de_fichero", 4000, 2520, 5245, 3255},
    {"lblContador", 3930, 5880, 2715, 165},
    {"lblMessages", 120, 6120, 3615, 495},
    {"lblAyuda", 7680, 6090, 735, 255},
    {"txtDestino", 5640, 6400, 2175, 195},
    {"lblInstalar", 4320, 6360, 1095, 255},
    {"picIndicadorInstalar", 3975, 6390, 240, 225},
    {"lblSalir", 8640, 6360, 735, 255},
    {"picIndicadorSalir", 8370, 6390, 240, 225},
    {"SysDOS", 5520, 1200, 345, 195},
    {"SysOS2", 5520, 1440, 390, 195},
    {"SysWin", 6240, 1200, 540, 195},
    {"SysWinNT", 6240, 1440, 555, 195},
    {"SysWin95", 7200, 1200, 510, 195},
    {"SysWin98", 7200, 1440, 510, 195},
    {"SysWinCE", 8160, 1200, 540, 195},
    {"SysLinux", 8160, 1440, 375, 195},
    {"cmbTemas", 120, 6960, 2775, 315},
    {"rtfAyuda1", 3000, 6960, 2775, 375},
    {"picEjecucion", 2040, 8760, 480, 480},
    {"picEjecucionOver", 2040, 9360, 480, 480},
}};
// clang-format on

// The placement of a named control, if the layout has one.
constexpr std::optional<ControlPlacement> PlacementOf(std::string_view name) {
  for (const ControlPlacement& p : kMainWindowLayout) {
    if (p.name == name && !name.empty()) return p;
  }
  return std::nullopt;
}

// How a control of qob_main looks, beside where it lies: its font, its colours and the alignment of its text.
struct StyleColour {
  enum class From : std::uint8_t { Keep, Fixed, WindowText, WindowButtonText, WindowBase };
  From from = From::Keep;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};
constexpr StyleColour Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return {StyleColour::From::Fixed, red, green, blue};
}
inline constexpr StyleColour kKeepColour{};
inline constexpr StyleColour kWindowText{StyleColour::From::WindowText};
inline constexpr StyleColour kWindowButtonText{StyleColour::From::WindowButtonText};
inline constexpr StyleColour kWindowBase{StyleColour::From::WindowBase};

enum class StyleFont : std::uint8_t {
  Window,  // the window's bold 8.25-point sans-serif
  Sans,    // the menu's sans-serif, regular, at the given size
  Small,   // the small-print face, at the given size
};
enum class StyleAlign : std::uint8_t { Keep, Right, TopLeft };

struct ControlStyle {
  std::string_view name;
  StyleFont font;
  double points;
  // The text colour; for a box (list, edit or picture button) also the box colour behind it.
  StyleColour text;
  StyleColour box;
  StyleAlign align;
};

// Every styled control of qob_main, one a line. Colours that are not listed come from the window.
// clang-format off
inline constexpr std::array<ControlStyle, 24> kMainWindowStyle = {{
    {"txtBuscar", StyleFont::Sans, 8.25, kWindowText, Rgb(255, 255, 255), StyleAlign::Keep},
    {"pbSQLExecute", StyleFont::Window, 0, Rgb(0, 0, 0), kWindowBase, StyleAlign::Keep},
    {"lTitulos", StyleFont::Sans, 9.75, Rgb(255, 128, 0), Rgb(0, 0, 0), StyleAlign::Keep},
    {"lTemas", StyleFont::Sans, 8.25, Rgb(255, 255, 192), Rgb(0, 0, 0), StyleAlign::Keep},
    {"lblSystem", StyleFont::Window, 0, Rgb(255, 128, 128), kKeepColour, StyleAlign::Keep},
    {"Label1", StyleFont::Sans, 8.25, Rgb(255, 255, 128), kKeepColour, StyleAlign::Keep},
    {"Label2", StyleFont::Sans, 8.25, Rgb(255, 255, 128), kKeepColour, StyleAlign::Right},
    {"lblArchivo", StyleFont::Sans, 8.25, Rgb(0, 255, 0), kKeepColour, StyleAlign::Keep},
    {"lblZipped", StyleFont::Sans, 8.25, Rgb(0, 255, 0), kKeepColour, StyleAlign::Right},
    {"lblUnzipped", StyleFont::Sans, 8.25, Rgb(0, 255, 0), kKeepColour, StyleAlign::Keep},
    {"lblCarpeta", StyleFont::Sans, 8.25, Rgb(0, 255, 0), kKeepColour, StyleAlign::Right},
    {"descripcion_de_fichero", StyleFont::Sans, 8.25, Rgb(255, 255, 255), Rgb(0, 0, 0), StyleAlign::Keep},
    {"lblContador", StyleFont::Small, 6.75, Rgb(255, 255, 255), kKeepColour, StyleAlign::Keep},
    {"lblMessages", StyleFont::Window, 0, Rgb(255, 255, 0), kKeepColour, StyleAlign::TopLeft},
    {"txtDestino", StyleFont::Sans, 8.25, kWindowText, Rgb(255, 255, 255), StyleAlign::Keep},
    {"SysDOS", StyleFont::Sans, 8.25, Rgb(255, 0, 0), kKeepColour, StyleAlign::Keep},
    {"SysOS2", StyleFont::Sans, 8.25, Rgb(255, 0, 0), kKeepColour, StyleAlign::Keep},
    {"SysWin", StyleFont::Sans, 8.25, Rgb(255, 0, 0), kKeepColour, StyleAlign::Keep},
    {"SysWinNT", StyleFont::Sans, 8.25, Rgb(255, 0, 0), kKeepColour, StyleAlign::Keep},
    {"SysWin95", StyleFont::Sans, 8.25, Rgb(255, 0, 0), kKeepColour, StyleAlign::Keep},
    {"SysWin98", StyleFont::Sans, 8.25, Rgb(255, 0, 0), kKeepColour, StyleAlign::Keep},
    {"SysWinCE", StyleFont::Sans, 8.25, Rgb(255, 0, 0), kKeepColour, StyleAlign::Keep},
    {"SysLinux", StyleFont::Sans, 8.25, Rgb(255, 0, 0), kKeepColour, StyleAlign::Keep},
    {"cmbTemas", StyleFont::Sans, 8.25, kWindowButtonText, kKeepColour, StyleAlign::Keep},
}};
// clang-format on

// The window's outer size in twips: the screen factor rounded, and 15 when it is above 20 or below 15.
std::int16_t ClampedTwipsPerPixel(double screen_twips_per_pixel);

// The help panel's place and size in twips (real numbers), from the main window's outer size and the screen's
// own factors: margins of 25 screen pixels across and 100 down, split equally on both sides of the outer window.
struct PanelGeometry {
  double left;
  double top;
  double width;
  double height;
};
PanelGeometry HelpPanelGeometry(double outer_width, double outer_height, double fx, double fy);

}  // namespace qob
