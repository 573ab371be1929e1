#pragma once
// Destinations an installation may and may not write into, one table for the plan itself and for qobcat install,
// over a small disc and a home folder made in a temporary folder.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace qob::testing {

// root/home/ana is home (with a .bashrc of its own and ENLACE, a link to itself); root/DISC is the disc, its menu
// folder MENU, and JUEGOS holds JUEGO.ZIP and .ZIP, both the sample disc's AGENDA.ZIP (three files).
struct DestinationLayout {
  explicit DestinationLayout(const std::filesystem::path& root)
      : home(root / "home/ana"), disc(root / "DISC"), menu(root / "DISC/MENU") {
    WriteFile(home / ".bashrc", "# mío\n");
    std::filesystem::create_directory_symlink(home, home / "ENLACE");
    std::filesystem::create_directories(disc / "JUEGOS");
    for (const char* name : {"JUEGO.ZIP", ".ZIP"}) {
      std::filesystem::copy_file(QOB_SOURCE_DIR "/sample-disc/UTIL/WIN95/AGENDA.ZIP", disc / "JUEGOS" / name);
    }
    std::filesystem::create_directories(menu);
    std::ofstream catalog(menu / "ficheros.txt", std::ios::binary);
    for (const char* file_name : {"JUEGO.ZIP", ".ZIP"}) {
      catalog << "1;\"" << file_name
              << "\";\"T\";\"1\";\"*\";\"x\";\"3\";\"D\";\"x\";0;\"\\JUEGOS\";\"x\";0;1024;1024;\"[1] T\"\r\n";
    }
  }
  std::filesystem::path home;
  std::filesystem::path disc;
  std::filesystem::path menu;
};

struct DestinationCase {
  std::string name;
  std::string destino;             // as typed in the menu, or given to qobcat install --dest
  std::filesystem::path lands_in;  // where the archive goes; empty when refused
  std::string refusal;             // the reason shown after "No se pudo instalar NAME: "; empty when installed
};

inline std::vector<DestinationCase> DestinationCases(const std::filesystem::path& root,
                                                     const DestinationLayout& layout) {
  const std::string home_itself = "la carpeta de destino no puede ser la carpeta personal";
  const std::string holds_home = "la carpeta de destino no puede contener la carpeta personal";
  const std::string the_root = "la carpeta de destino no puede ser la raíz del disco";
  const std::string on_the_disc = "la carpeta de destino no puede estar dentro del disco";
  const std::string hidden = "la carpeta de destino no puede estar en una carpeta oculta de la carpeta personal";
  return {
      {"home itself: C: and its root folder", "C:\\", {}, home_itself},
      {"home itself: a drive alone", "C:", {}, home_itself},
      {"home itself, by a link to it", "C:\\ENLACE", {}, home_itself},
      {"home itself, as a host path", layout.home.string(), {}, home_itself},
      {"an ancestor of home", "C:\\..", {}, holds_home},
      {"an ancestor of home, as a host path", root.string(), {}, holds_home},
      {"the root", "/", {}, the_root},
      {"the root, climbed to", "C:\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..", {}, the_root},
      {"empty", "", {}, "no se ha indicado la carpeta de destino"},
      {"no drive letter: in home", "JUEGO", layout.home / "JUEGO", ""},
      {"no drive letter, rooted: in home", "\\JUEGOS\\UNO", layout.home / "JUEGOS/UNO", ""},
      {"inside the disc: its menu folder", layout.menu.string(), {}, on_the_disc},
      {"inside the disc: a new folder on it", (layout.disc / "JUEGOS/NUEVO").string(), {}, on_the_disc},
      {"inside the disc: its root", layout.disc.string(), {}, on_the_disc},
      {"a hidden folder of home", "C:\\.config\\x", {}, hidden},
      {"a hidden folder of home, deeper", "C:\\.local\\share\\applications", {}, hidden},
      {"a hidden folder of home, as a host path", (layout.home / ".config").string(), {}, hidden},
      {"ordinary", "C:\\JUEGO", layout.home / "JUEGO", ""},
      {"ordinary, with a blank", "C:\\MIS JUEGOS\\UNO", layout.home / "MIS JUEGOS/UNO", ""},
      {"ordinary, a host path outside home", (root / "otra").string(), root / "otra", ""},
  };
}

}  // namespace qob::testing
