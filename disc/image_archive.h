#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "disc/disc_bytes.h"

// Disc images kept inside an archive: a ZIP holding an .iso or a .cue and its .bin is read in place (a stored
// member as it lies, a deflated one through an index of access points built on the first opening and kept in the
// cache); a 7z, or a ZIP member packed some other way, is unpacked once into the cache's images folder and read
// from there while the archive stays the same.
namespace qob {

// How far the first opening of an archived image has got.
struct OpenProgress {
  enum class Step { kIndexing, kUnpacking };
  Step step = Step::kIndexing;
  std::uint64_t done = 0;
  std::uint64_t total = 0;  // in the same unit as done; never 0 while working
};

inline constexpr std::uint64_t kDefaultImageCacheBytes = std::uint64_t{8} << 30;

// What opening a disc may keep between runs, and who hears of a long first opening.
struct DiscOptions {
  // The program's cache folder: indexes and unpacked images go in its "images" folder. Empty: they are made in
  // temporary files, gone when the disc is closed, and every opening costs the whole pass again.
  std::filesystem::path cache_folder;
  // The most the images folder may hold; the images used least recently are removed first to keep to it.
  std::uint64_t image_cache_bytes = kDefaultImageCacheBytes;
  std::function<void(const OpenProgress&)> progress;
};

// The bound of the images folder from the text of a setting in mebibytes ("2048"); nullopt for anything else.
std::optional<std::uint64_t> ParseImageCacheMegabytes(std::string_view text);

// Whether a file beginning with head is an archive an image may be kept in (ZIP, 7z, RAR).
bool LooksLikeImageArchive(std::span<const char> head);

// The user data of a disc image file unpacked into the cache (the same reader OpenDisc uses for an image file).
using UnpackedImageReader = std::function<Result<std::shared_ptr<DiscBytes>>(const std::filesystem::path&)>;

// Keeps the bytes [offset, offset + size) of an archived image's user data (a file of the disc, its catalog) as a
// plain file of the cache, beside what the cache keeps of the archive, or finds them kept by an earlier opening:
// the file, or an empty path when they cannot be kept. Called while the disc is being opened.
using KeepUserData = std::function<std::filesystem::path(std::uint64_t offset, std::uint64_t size)>;

struct ArchivedImage {
  std::shared_ptr<DiscBytes> user_data;  // 2048-byte sectors
  KeepUserData keep;  // set when the user data costs more to read than a file does and the cache can keep some
};

// The user data of the one disc image inside the archive at location, whose bytes are archive.
Result<ArchivedImage> OpenArchivedImage(std::shared_ptr<DiscBytes> archive, const std::filesystem::path& location,
                                        const DiscOptions& options, const UnpackedImageReader& read_unpacked);

}  // namespace qob
