#pragma once

#include <string>
#include <string_view>
#include <vector>

// The extractor command of an installation, as the menu writes it: Windows paths, UTF-8 text. The platform layer
// turns it into a host command; nothing here knows the host.
namespace qob {

// ".." + folder + "\" + file_name: the archive's path relative to the menu's folder, as Windows writes it.
std::string MakeZipPath(std::string_view folder, std::string_view file_name);

// The extractor's argument vector: "unzip32", "-o", "-d", destino, zip_path; five entries, nothing quoted or split.
std::vector<std::string> ExtractorArguments(std::string_view destino, std::string_view zip_path);

// "unzip32 -o -d " + destino + " " + zip_path: the command line as the menu shows it; never run as such.
std::string ExtractorCommandLine(std::string_view destino, std::string_view zip_path);

}  // namespace qob
