#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "install/byte_source.h"
#include "install/zip_directory.h"

// PKZIP 1.x compression (shrink, implode), which libarchive does not read, unpacked by Info-ZIP unzip in a private
// folder. unzip never sees the archive's own names: it gets a copy of the chosen entries named by number, so its
// name conversions and wildcard matching play no part, and the installer names the files itself.
namespace qob {

// Whether libarchive lacks the entry's method and Info-ZIP unzip has it.
bool NeedsOldMethodExtractor(const ZipEntryRecord& entry);

// CRC-32 (ZIP's) of bytes, continued from crc.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* bytes, std::size_t size);

// Copies the given entries of source into staging/copy.zip as entries "0", "1", ... (in the order given), runs
// unzip on it into staging/out and waits for it. Entry i's bytes are then in staging/out/<i> unless unzip could not
// write it. Returns the reason when unzip could not be run at all or was cancelled.
std::optional<std::string> UnpackWithUnzip(ByteSource& source, const std::vector<const ZipEntryRecord*>& entries,
                                           const std::filesystem::path& unzip, const std::filesystem::path& staging,
                                           const std::atomic<bool>* cancel);

}  // namespace qob
