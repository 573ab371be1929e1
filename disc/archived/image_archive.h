#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bytes/disc_bytes.h"

// Disc images kept inside an archive: a ZIP member of a format the table of image formats reads in place (an ISO,
// a cue sheet and its raw sectors) is read as it lies when stored, through an index of access points built on the
// first opening and kept in the cache when deflated; a 7z or a RAR, a ZIP member packed some other way or of another
// format, is unpacked once into the cache's images folder and read from there while the archive stays the same.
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
  // An archivist's check: the image is read as it lies and nothing kept in the cache is read or made (a CHD decoded
  // hunk by hunk, an archive unpacked into a temporary folder), since a kept copy would hide damage done to the image
  // after it was made.
  bool read_image_itself = false;
};

// The bound of the images folder from the text of a setting in mebibytes ("2048"); nullopt for anything else.
std::optional<std::uint64_t> ParseImageCacheMegabytes(std::string_view text);

// The user data of a disc image file unpacked into the cache (the same reader OpenDisc uses for an image file).
using UnpackedImageReader = std::function<Result<std::shared_ptr<DiscBytes>>(const std::filesystem::path&)>;

// What the cache keeps of an archived image beside its index, for later openings to read as plain files instead of
// inflating them again: files of its user data (its catalog) and its file tree. Used while the disc is opened.
class ImageKeeper {
 public:
  virtual ~ImageKeeper() = default;
  // The bytes [offset, offset + size) of the user data as a file of the cache, kept now when an earlier opening
  // did not; an empty path when they cannot be kept.
  virtual std::filesystem::path KeepBytes(std::uint64_t offset, std::uint64_t size) = 0;
  // The text kept under what by an earlier opening (the caller checks it), or nothing; and keeping one.
  virtual std::optional<std::string> Kept(std::string_view what) = 0;
  virtual void Keep(std::string_view what, const std::string& text) = 0;
};

struct ArchivedImage {
  std::shared_ptr<DiscBytes> user_data;  // 2048-byte sectors
  // Set when the user data costs more to read than a file does (inflated through an index) and there is a cache.
  std::shared_ptr<ImageKeeper> keeper;
};

// The user data of the one disc image inside the archive at location, whose bytes are archive.
Result<ArchivedImage> OpenArchivedImage(std::shared_ptr<DiscBytes> archive, const std::filesystem::path& location,
                                        const DiscOptions& options, const UnpackedImageReader& read_unpacked);

}  // namespace qob
