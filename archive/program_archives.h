#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_directory.h"
#include "bytes/disc_bytes.h"
#include "text/error.h"

// Archives unpacked by a program of the host (ARJ by Debian's arj, ARC by nomarch), the way Info-ZIP unzip serves the
// old ZIP methods: the program never sees the archive's own names nor the destination. It gets, in a private folder,
// a copy of the chosen entries named by number, unpacks them there, and the installer names and writes the files
// itself. Each such kind gives its ProgramRoute; its row of the table of kinds points to it.
namespace qob {

// CRC-32 (ZIP's and ARJ's; zlib's) of bytes, continued from crc.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* bytes, std::size_t size);

// How a kind's program unpacks a copy of chosen entries.
struct ProgramRoute {
  const char* program;          // its name on the program search path, and in messages ("arj")
  const char* copy_name;        // the copy's file name ("copy.arj")
  std::string (*copy_start)();  // the bytes before the first entry (ARJ's main header); null: none
  // The header of entry in the copy, named number (the source's own fields, with a name of ours); an error, its
  // reason in words, when the source's cannot be read.
  std::optional<Error> (*copy_header)(DiscBytes& source, const ArchiveEntry& entry, std::size_t number,
                                      std::string& header);
  std::string_view copy_end;  // the bytes after the last entry
  // The words after the program's name that unpack copy into out_folder.
  std::vector<std::string> (*arguments)(const std::filesystem::path& copy, const std::filesystem::path& out_folder);
  bool run_in_out_folder;  // the program unpacks into its working folder
  // The checksum the entries' crc32 field holds (CRC-32, ARC's CRC-16), continued from crc: the staged files are
  // checked by it.
  std::uint32_t (*checksum)(std::uint32_t crc, const void* bytes, std::size_t size);
};

// The program of route: given when it is not empty, else found on the program search path; empty when it is not
// installed.
std::filesystem::path FindArchiveProgram(const ProgramRoute& route, const std::filesystem::path& given = {});

// The same by the kind's row; empty for a kind no program unpacks.
std::filesystem::path FindArchiveProgram(ArchiveKind kind, const std::filesystem::path& given = {});

// Copies the given entries of source into staging as entries "0", "1", ... in the order given, as route lays out its
// copy, and has program unpack them into staging/out, waiting for it. Entry i's bytes are then in staging/out/<i>
// unless the program could not write it. An error, its reason in words, when the copy could not be made or the
// program could not be run; ErrorKind::kCancelled when cancel was set.
std::optional<Error> UnpackWithProgram(const ProgramRoute& route, DiscBytes& source,
                                       const std::vector<const ArchiveEntry*>& entries,
                                       const std::filesystem::path& program, const std::filesystem::path& staging,
                                       const std::atomic<bool>* cancel);

}  // namespace qob
