#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "disc/archived/image_archive.h"
#include "disc/image/image_formats.h"

// The images folder of the cache: indexes of zipped images ("KEY.zidx") with the catalog of the image kept
// unpacked beside them ("KEY.OFFSET-SIZE.kept"), images unpacked from archives ("KEY/") and the data tracks of CHD
// images (KEY and the ISO 9660 extension), each named by the key of the file it came from. An entry is every name that
// begins with the same key: it is kept or removed whole, to a bound, removing what was used least recently (the
// modification time of its newest name, renewed on every use). Nothing is ever half-written under its own name: it is
// made under a temporary name beginning with a dot and renamed into place when whole.
namespace qob {

// What tells one state of an archive from another: its file stamp (its size, its modification time and a hash of
// its first and last bytes).
struct ArchiveKey {
  std::uint64_t size = 0;
  std::int64_t time = 0;  // nanoseconds
  std::uint64_t hash = 0;
  // A name for the cache made of these and of what (a member), in hexadecimal.
  std::string Name(std::uint64_t what) const;
};

Result<ArchiveKey> KeyOfArchive(const std::filesystem::path& archive);

// The images folder of options' cache folder, made if missing; empty when there is no cache folder.
Result<std::filesystem::path> ImagesFolder(const DiscOptions& options);

// Marks entry as used now.
void TouchCacheEntry(const std::filesystem::path& entry);

// A hold on an entry of the images folder while a run makes or reads it: a shared lock (flock) on one of its names,
// or on the temporary it is made under, which the lock follows through the rename. Other runs' trimming passes over
// an entry held, and removes a temporary nobody holds (its maker stopped); the lock ends with the run, however it
// ends. Released when destroyed.
class EntryHold {
 public:
  EntryHold() = default;
  explicit EntryHold(int fd) : fd_(fd) {}
  EntryHold(EntryHold&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  EntryHold& operator=(EntryHold&& other) noexcept;
  EntryHold(const EntryHold&) = delete;
  EntryHold& operator=(const EntryHold&) = delete;
  ~EntryHold();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A hold on the entry name of the images folder (a file or a folder) when it is there; none when it is not, or was
// removed while the hold was being taken.
EntryHold HoldCacheEntry(const std::filesystem::path& name);

// bytes, with hold kept for as long as they are.
std::shared_ptr<DiscBytes> HoldingEntry(std::shared_ptr<DiscBytes> bytes, EntryHold hold);

// Removes the entries of folder used least recently, never the one keep belongs to nor one another run holds, until
// the rest holds at most limit bytes; also temporaries whose maker has stopped. Temporaries being made count against
// limit. The bytes the folder holds afterwards.
std::uint64_t TrimImagesFolder(const std::filesystem::path& folder, std::uint64_t limit,
                               const std::filesystem::path& keep);

// Copies size bytes of source from offset into the file folder/name, made whole under a temporary name and renamed,
// two threads reading at once (decoding, not the disc, is what takes the time); then keeps folder to options' bound.
// The kept file, or an empty path when it could not be kept (larger than the bound or than the room left in it by
// entries in use, no room on the disc for it, a read or write that failed): nothing half-written is left, and the
// caller reads the source itself. With report, options' progress hears of it as unpacking. With hold, the new
// entry is held there.
std::filesystem::path KeepCopy(DiscBytes& source, std::uint64_t offset, std::uint64_t size,
                               const std::filesystem::path& folder, const std::string& name, const DiscOptions& options,
                               bool report, EntryHold* hold = nullptr);

// What unpacking says when the image files do not fit: past the images folder's bound, or past the room on the disc
// that would hold them (ErrorKind::kTooLarge); and what it says of a write that failed there.
inline constexpr std::string_view kCannotUnpackInto = "cannot unpack the image into";

// Unpacks the disc image files of the archive (by their names, as HasImageExtension knows them; folders dropped) into
// target, made whole under a temporary name beside it and renamed, and held in hold. Each file's declared size is
// checked before it is written, and what is written after: in the images folder (bounded), against the bound, the
// least recently used entries removed to make room; anywhere, against the room on the disc, with 64 MB to spare.
// What does not fit, or a write that fails (a full disc), leaves nothing behind and says so.
std::optional<Error> UnpackImageFiles(const std::filesystem::path& archive, const std::filesystem::path& target,
                                      const DiscOptions& options, bool bounded, EntryHold& hold);

// The image file to open of a folder of unpacked files: a descriptor first (in the table of formats' order), else the
// largest file.
Result<std::filesystem::path> ChooseUnpackedImage(const std::filesystem::path& folder,
                                                  const std::filesystem::path& archive);

}  // namespace qob
