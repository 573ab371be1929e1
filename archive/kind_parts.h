#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_kinds.h"
#include "archive/program_archives.h"

struct archive;

// What each kind's file gives the table of kinds (archive_kinds.cpp), and the few helpers the kinds' readers share.
// Inside archive/ only.
namespace qob {

// ZIP (zip_archive.cpp): the central directory read by bytes/.
Result<std::vector<ArchiveEntry>> ReadZipEntries(DiscBytes& source, std::string_view name, const ArchiveKindRow& row);
std::string ZipMethodName(std::uint16_t method);
bool ZipMethodUnpacked(const ArchiveEntry& entry);

// LZH, RAR, 7z and CAB (libarchive_archives.cpp): libarchive walks the headers.
Result<std::vector<ArchiveEntry>> ReadLibarchiveEntries(DiscBytes& source, std::string_view name,
                                                        const ArchiveKindRow& row);
void LzhFormats(struct archive* handle);
void RarFormats(struct archive* handle);
void SevenZipFormats(struct archive* handle);
void CabFormats(struct archive* handle);

// ARJ (arj_archive.cpp): our reader of its headers, arj unpacks.
bool LooksLikeArj(std::span<const unsigned char> head, DiscBytes& source);
Result<std::vector<ArchiveEntry>> ReadArjEntries(DiscBytes& source, std::string_view name, const ArchiveKindRow& row);
std::string ArjMethodName(std::uint16_t method);
bool ArjMethodUnpacked(const ArchiveEntry& entry);
extern const ProgramRoute kArjProgram;

// ARC (arc_archive.cpp): our reader of its headers, nomarch unpacks.
bool LooksLikeArc(std::span<const unsigned char> head, DiscBytes& source);
Result<std::vector<ArchiveEntry>> ReadArcEntries(DiscBytes& source, std::string_view name, const ArchiveKindRow& row);
std::string ArcMethodName(std::uint16_t method);
bool ArcMethodUnpacked(const ArchiveEntry& entry);
extern const ProgramRoute kArcProgram;

// A title that is no archive (plain_file.cpp): the file itself, its one entry.
Result<std::vector<ArchiveEntry>> ReadPlainFileEntry(DiscBytes& source, std::string_view name,
                                                     const ArchiveKindRow& row);
std::string PlainFileMethodName(std::uint16_t method);

// Shared by the readers (archive_directory.cpp).
// Reads up to size bytes at offset; how many came (fewer at the end), or none when the source failed (error set).
std::optional<std::size_t> ReadSome(DiscBytes& source, std::uint64_t offset, void* buffer, std::size_t size,
                                    std::optional<Error>& error);
// The error of a directory that cannot be read as the row's kind: kind is kNotThisFormat, kCutShort or kDamaged.
Error DirectoryError(const DiscBytes& source, const ArchiveKindRow& row, ErrorKind kind);

}  // namespace qob
