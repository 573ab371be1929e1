#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/name_fold.h"

// The catalog and the menu speak Windows paths; these turn them into paths of the host the menu runs on.

namespace qob {

// A destination folder as typed in the menu: a leading drive ("C:", any letter) stands for home, backslashes become
// "/", a destination without a drive is on the current drive and so in home as well ("JUEGO" and "\JUEGO" are
// home's JUEGO), a path beginning with "/" is a path of this host, and the empty text stays empty.
std::string MapDestinationToHost(std::string_view destino, const std::filesystem::path& home);

// The first executable regular file called name in the folders of path_variable (an empty entry is the current
// folder), as the host's program search finds it; files without execute permission are passed over.
std::optional<std::filesystem::path> FindProgramOnPath(std::string_view name, std::string_view path_variable);

// The person's home folder, where "C:" leads: $HOME, else the password database's, else "/".
std::filesystem::path HomeFolder();

// The program's own folders of the XDG base directories: $XDG_CACHE_HOME/qobmenu (else ~/.cache/qobmenu) for what
// can be made again (built catalogs, image indexes, unpacked images), $XDG_DATA_HOME/qobmenu (else
// ~/.local/share/qobmenu) for what the person built (the shelf), $XDG_CONFIG_HOME/qobmenu (else ~/.config/qobmenu)
// for settings. A variable that is unset, empty or not an absolute path counts as unset, as the XDG rules say.
// Nothing is created here.
std::filesystem::path CacheFolder();
std::filesystem::path DataFolder();
std::filesystem::path ConfigFolder();

// The folders programs are searched in: $PATH, else the system's default path (as execvp searches).
std::string ProgramSearchPath();

}  // namespace qob
