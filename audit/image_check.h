#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "audit/archive_audit.h"

// An image file against the check values it keeps itself, every byte read from the file as it lies and never from a
// copy the cache keeps of it: the damage a first opening did not meet (bit rot, a bad copy) shows only there.
namespace qob {

struct ImageFileCheck {
  std::string checked;  // what was checked, in words; empty when the format keeps no check values (ISO 9660, Nero...)
  std::string damage;   // where the check values disagree with the bytes, in words; empty when they agree
  std::uint64_t bytes_read = 0;
};

// A CHD's hunks, each against its check value, and its data against the SHA-1 its header keeps; a ZIP, 7z or RAR
// holding the image read as the installer reads a title's archive, each member against its CRC. options as for
// AuditArchive.
ImageFileCheck CheckImageFile(const std::filesystem::path& location, const ArchiveAuditOptions& options = {});

}  // namespace qob
