#include <QImage>
#include <functional>
#include <iostream>

#include "assets/art.h"
#include "main_window/layout.h"
#include "menu_fixture.h"
#include "tests/support/temp_folder.h"

namespace qob::testing {
namespace {

QRect Region(const char* name) {
  for (const ArtRegion& region : BackgroundRegions()) {
    if (std::string_view(region.name) == name) return region.pixels;
  }
  ADD_FAILURE() << "no region " << name;
  return {};
}

QRect PixelsOf(const char* control) {
  auto placement = PlacementOf(control);
  EXPECT_TRUE(placement.has_value()) << control;
  return QRect(qRound(placement->left / 15.0), qRound(placement->top / 15.0), qRound(placement->width / 15.0),
               qRound(placement->height / 15.0));
}

// Share of the pixels of an area that satisfy a colour test.
double Share(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
  int hits = 0;
  int total = 0;
  // Within a window manager's frame the client area is a little smaller than the window.
  QRect inside = area & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      ++total;
      hits += test(image.pixelColor(x, y)) ? 1 : 0;
    }
  }
  return total == 0 ? 0 : static_cast<double>(hits) / total;
}

bool White(QColor c) {
  return c.red() > 235 && c.green() > 235 && c.blue() > 235;
}
bool Black(QColor c) {
  return c.red() < 20 && c.green() < 20 && c.blue() < 20;
}
bool Red(QColor c) {
  return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}
bool Yellow(QColor c) {
  return c.red() > 200 && c.green() > 200 && c.blue() < 100;
}
bool Green(QColor c) {
  return c.green() > 160 && c.red() < 120 && c.blue() < 120;
}
bool Blue(QColor c) {
  return c.blue() > 160 && c.red() < 120 && c.green() < 160;
}

// Run once more under a window manager, as every suite whose name begins with "Sized" (tests/gui/CMakeLists.txt);
// SizedLookAtAnyDpi once more at 120 dots per inch as well.
using SizedLook = MenuTest;
using SizedLookAtAnyDpi = MenuTest;

// Which region of the art each control lies in.
struct ControlOnArt {
  const char* control;
  const char* region;
};
constexpr ControlOnArt kControlsOnArt[] = {
    {"txtBuscar", "search field"},     {"txtDestino", "destination field"},
    {"lTitulos", "title list frame"},  {"descripcion_de_fichero", "description box"},
    {"lblSystem", "description box"},  {"Label1", "description box"},
    {"Label2", "description box"},     {"lblArchivo", "description box"},
    {"lblZipped", "description box"},  {"lblUnzipped", "description box"},
    {"lblCarpeta", "description box"},
};

QRect Scaled(const QRect& rect, double scale) {
  return QRect(qRound(rect.left() * scale), qRound(rect.top() * scale), qRound(rect.width() * scale),
               qRound(rect.height() * scale));
}

TEST_F(SizedLook, ControlsLieOnTheirRegionsOfTheArt) {
  for (const ControlOnArt& c : kControlsOnArt) {
    SCOPED_TRACE(c.control);
    QRect control = PixelsOf(c.control);
    QRect region = Region(c.region);
    EXPECT_TRUE(region.contains(control))
        << "control " << control.x() << "," << control.y() << " " << control.width() << "x" << control.height();
  }
  // The click zones lie over their captions.
  EXPECT_TRUE(PixelsOf("lblSalir").contains(Region("exit caption")));
  EXPECT_TRUE(PixelsOf("lblInstalar").intersects(Region("install caption")));
  EXPECT_TRUE(PixelsOf("lblAyuda").intersects(Region("destination caption")));
  for (const char* system :
       {"SysDOS", "SysOS2", "SysWin", "SysWinNT", "SysWin95", "SysWin98", "SysWinCE", "SysLinux"}) {
    SCOPED_TRACE(system);
    QRect label = PixelsOf(system);
    QRect caption = Region("systems caption");
    EXPECT_GT(label.top(), caption.bottom());
    EXPECT_GE(label.left(), caption.left() - 40);
    EXPECT_LE(label.left(), caption.right());
  }
}

TEST_F(SizedLook, SizesOfAHundredMegabytesOrMoreShowEveryDigit) {
  TempFolder disc;
  // A 150 MB archive that unpacks to 1.5 GB, beside a small one.
  WriteFile(disc.path() / "MENU/ficheros.txt",
            "1;\"GRANDE.ZIP\";\"Grande\";\"1.0\";\"*\";\"x\";\"4\";\"Un archivo grande.\";\"x\";0;\"\\UTIL\";"
            "\"x\";0;1572864000;157286400;\"[1] UTILIDADES\"\r\n"
            "2;\"PEQUE.ZIP\";\"Pequeno\";\"1.0\";\"*\";\"x\";\"4\";\"Uno pequeno.\";\"x\";0;\"\\UTIL\";"
            "\"x\";0;2048;1024;\"[1] UTILIDADES\"\r\n");
  StartMenuOn(disc.path() / "MENU");
  Select(0);
  auto* zipped = OnMain<QLabel>("lblZipped");
  auto* unzipped = OnMain<QLabel>("lblUnzipped");
  ASSERT_EQ(zipped->text().trimmed(), "153600");
  ASSERT_EQ(unzipped->text().trimmed(), "1536000");
  // Each keeps the edge its number is aligned to, and grows away from it over the art.
  const QRect zipped_placed = PixelsOf("lblZipped");
  const QRect unzipped_placed = PixelsOf("lblUnzipped");
  ExpectShownWhole(*zipped);
  ExpectShownWhole(*unzipped);
  EXPECT_EQ(zipped->geometry().right(), zipped_placed.right());
  EXPECT_EQ(unzipped->geometry().left(), unzipped_placed.left());
  EXPECT_LT(zipped->geometry().right(), unzipped->geometry().left());
  // A small title gives them their placed size back.
  Select(1);
  EXPECT_EQ(zipped->geometry(), zipped_placed);
  EXPECT_EQ(unzipped->geometry(), unzipped_placed);
}

TEST_F(SizedLook, TheWindowShowsOneDesignedScreen) {
  StartMenu();
  QImage shot = main_->grab().toImage();
  // The client area: the whole 640 x 480 window, or what a window manager's frame leaves of it.
  ASSERT_EQ(shot.size(), main_->size());
  if (!FramedByAWindowManager()) {
    ASSERT_EQ(shot.size(), QSize(640, 480));
  }

  EXPECT_GT(Share(shot, PixelsOf("txtBuscar"), White), 0.95);
  QRect destination = PixelsOf("txtDestino");
  EXPECT_GT(Share(shot, destination.adjusted(destination.width() / 2, 0, 0, 0), White), 0.95);  // right of the text

  QRect frame = Region("title list frame");
  for (QRect edge :
       {QRect(frame.left(), frame.top(), 1, frame.height()), QRect(frame.right(), frame.top(), 1, frame.height()),
        QRect(frame.left(), frame.top(), frame.width(), 1), QRect(frame.left(), frame.bottom(), frame.width(), 1)}) {
    EXPECT_GT(Share(shot, edge, Red), 0.9);
  }
  QRect box = Region("description box");
  EXPECT_GT(Share(shot, QRect(box.left(), box.top(), box.width(), 1), Red), 0.9);
  // Inside the text's margin: the edge of the box carries the focus frame at start-up.
  QRect text = PixelsOf("descripcion_de_fichero");
  EXPECT_GT(Share(shot, QRect(text.left() + 1, text.top() + 40, 2, text.height() - 60), Black), 0.95);

  struct Caption {
    const char* region;
    bool (*colour)(QColor);
  };
  for (const Caption& c :
       {Caption{"systems caption", White}, Caption{"search caption", White}, Caption{"destination caption", White},
        Caption{"install caption", Red}, Caption{"exit caption", Red}, Caption{"key hint", Yellow}}) {
    SCOPED_TRACE(c.region);
    EXPECT_GT(Share(shot, Region(c.region), c.colour), 0.1);
  }
  // The swirl beside the title list and below the description box.
  QRect swirl_left(0, 140, 12, 300);
  QRect swirl_right(624, 130, 16, 320);
  for (auto colour : {Red, Yellow, Green, Blue}) {
    EXPECT_GT(Share(shot, swirl_left, colour) + Share(shot, swirl_right, colour), 0.005);
  }
  // Below the art the window is white, where the client area reaches that far.
  if (shot.height() > 460) {
    EXPECT_GT(Share(shot, QRect(400, 458, 200, 20), White), 0.95);
  }
}

// Under a window manager whose frame is thinner than the one the art was drawn for, the client area is a few rows
// taller than the art (openbox: 3 at 96 dpi, 9 at 120): they carry the art's dark ground, not a white strip.
TEST_F(SizedLook, NoWhiteStripBelowTheArtInsideAWindowManagersFrame) {
  if (!FramedByAWindowManager()) GTEST_SKIP() << "only a window manager's frame leaves the strip";
  for (const double twips : {15.0, 12.0}) {
    SCOPED_TRACE(twips == 15.0 ? "96 dpi" : "120 dpi");
    main_.reset();
    frm_init_.reset();
    StartMenu(twips, twips);
    QOB_EXPECT_EVENTUALLY(main_->frameGeometry().size() != main_->size(), 5000);
    const QImage shot = main_->grab().toImage();
    const int art_height = qRound(456 * 15.0 / twips);
    std::cout << "client " << shot.width() << " x " << shot.height() << ", art " << art_height << " rows high\n";
    ASSERT_GT(shot.height(), art_height) << "no rows below the art to look at";
    const QRect below(0, art_height, shot.width(), shot.height() - art_height);
    EXPECT_LT(Share(shot, below, White), 0.01);
    // The window's last row is the art's last row, drawn on.
    int same = 0;
    for (int x = 0; x < shot.width(); ++x) same += shot.pixel(x, shot.height() - 1) == shot.pixel(x, art_height - 1);
    EXPECT_GT(same, shot.width() * 95 / 100);
  }
}

TEST_F(SizedLookAtAnyDpi, TheScreenIsTheDesignedScreenAtTheHostScale) {
  // The GUI tests run this once more with QT_FONT_DPI=120, a screen of 12 twips per pixel, where the window is
  // 800 x 600: the art, the places of the controls and their fonts all 1.25 times larger.
  const double factor = HostServices().twips_per_pixel_x();
  const double scale = ClampedTwipsPerPixel(factor) / factor;
  StartMenu(factor, factor);
  QImage shot = main_->grab().toImage();
  if (!FramedByAWindowManager()) {
    ASSERT_EQ(shot.size(), QSize(qRound(640 * scale), qRound(480 * scale)));
  }
  // Every control on its region of the art as drawn (a pixel of rounding either way).
  for (const ControlOnArt& c : kControlsOnArt) {
    SCOPED_TRACE(c.control);
    QRect control = OnMain(c.control)->geometry();
    EXPECT_TRUE(Scaled(Region(c.region), scale).adjusted(-1, -1, 1, 1).contains(control))
        << "control " << control.x() << "," << control.y() << " " << control.width() << "x" << control.height();
  }
  // The art drawn at that scale: the red frame of the title list, the black inside of the description box, the
  // swirl at the right edge, and white below the art. A line of the art may fall across two pixels.
  // Smoothed across two pixels, the frame's red is darker than where it falls on whole pixels.
  const auto reddish = [](QColor c) { return c.red() > 100 && c.green() < 60 && c.blue() < 60; };
  const QRect frame = Scaled(Region("title list frame"), scale);
  EXPECT_GT(Share(shot, QRect(frame.left() - 1, frame.top() + 10, 3, frame.height() - 20), reddish), 0.3);
  EXPECT_GT(Share(shot, QRect(frame.right() - 1, frame.top() + 10, 3, frame.height() - 20), reddish), 0.3);
  // Inside the text's margin: the edge of the box carries the focus frame at start-up.
  const QRect text = OnMain("descripcion_de_fichero")->geometry();
  EXPECT_GT(Share(shot, QRect(text.left() + 1, text.top() + 50, 2, text.height() - 80), Black), 0.95);
  const QRect swirl_right = Scaled(QRect(624, 130, 16, 320), scale);
  double swirl = 0;
  for (auto colour : {Red, Yellow, Green, Blue}) swirl += Share(shot, swirl_right, colour);
  EXPECT_GT(swirl, 0.02);
  if (shot.height() > qRound(460 * scale)) {
    EXPECT_GT(Share(shot, Scaled(QRect(400, 458, 200, 20), scale), White), 0.95);
  }
}

TEST_F(SizedLook, TheWelcomePictureKeepsItsColoursOnTheDisabledStatusScreen) {
  StartMenu();
  OnStatus<QLabel>("imgWelcome")->show();
  frm_init_->show();
  ASSERT_FALSE(frm_init_->isEnabled());
  QImage shot = frm_init_->grab().toImage();
  // "cargando base de datos" / "espere por favor ..." in yellow, centred in the lower half.
  EXPECT_GT(Share(shot, QRect(120, 280, 400, 120), Yellow), 0.01);
}

}  // namespace
}  // namespace qob::testing
