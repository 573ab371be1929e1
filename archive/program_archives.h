#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_directory.h"
#include "bytes/disc_bytes.h"

// ARJ and ARC archives unpacked by Debian's arj and nomarch, the way Info-ZIP unzip serves the old ZIP methods: the
// program never sees the archive's own names nor the destination. It gets, in a private folder, a copy of the
// chosen entries named by number, unpacks them there, and the installer names and writes the files itself.
namespace qob {

// The program that unpacks kind (ARJ, ARC): given when it is not empty, else found on the program search path; empty
// when it is not installed.
std::filesystem::path FindArchiveProgram(ArchiveKind kind, const std::filesystem::path& given = {});

// Copies the given entries of source (an ARJ or ARC archive, kind) into staging as entries "0", "1", ... in the
// order given, and has program unpack them into staging/out, waiting for it. Entry i's bytes are then in
// staging/out/<i> unless the program could not write it. The reason when the copy could not be made, the program
// could not be run, or cancel was set.
std::optional<std::string> UnpackWithProgram(ArchiveKind kind, DiscBytes& source,
                                             const std::vector<const ZipEntryRecord*>& entries,
                                             const std::filesystem::path& program, const std::filesystem::path& staging,
                                             const std::atomic<bool>* cancel);

}  // namespace qob
