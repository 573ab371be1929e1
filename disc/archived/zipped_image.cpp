#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "bytes/zip_directory.h"
#include "disc/archived/deflate_index.h"
#include "disc/archived/image_archive.h"
#include "disc/archived/unpacked_image_cache.h"
#include "disc/image/cue_sheet.h"
#include "disc/image/image_formats.h"
#include "text/name_fold.h"

namespace qob {
namespace {

std::string_view BaseName(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The index of member, from the cache when a sound one is there, else made now (and kept when there is a cache).
// The index is held in hold while it is read, when it is kept in the cache. A cache that cannot take it (not
// writable, full) is passed over: the index is made in a temporary file instead.
Result<DeflateIndex> IndexOf(const std::shared_ptr<DiscBytes>& compressed, const ZipEntryRecord& member,
                             const DeflateIndexKey& key, const std::filesystem::path& index_file,
                             const DiscOptions& options, EntryHold& hold) {
  if (!index_file.empty()) {
    EntryHold kept_hold = HoldCacheEntry(index_file);
    if (Result<std::unique_ptr<DiscBytes>> file = OpenHostFile(index_file); kept_hold.held() && file) {
      Result<DeflateIndex> index = ReadDeflateIndex(std::shared_ptr<DiscBytes>(std::move(*file)), key);
      if (index) {
        TouchCacheEntry(index_file);
        hold = std::move(kept_hold);
        return index;
      }
      // A damaged or foreign index is made again, never used.
      std::error_code ec;
      std::filesystem::remove(index_file, ec);
    }
  }
  const std::filesystem::path folder =
      index_file.empty() ? std::filesystem::temp_directory_path() : index_file.parent_path();
  std::string pattern = (folder / ".index-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0 && !index_file.empty()) return IndexOf(compressed, member, key, {}, options, hold);
  if (fd < 0)
    return Error{"cannot make the index of a zipped image in", folder, std::generic_category().message(errno)};
  ::flock(fd, LOCK_SH);
  EntryHold making_hold(::dup(fd));
  const std::filesystem::path making = pattern;
  const auto progress = [&](std::uint64_t done, std::uint64_t total) {
    if (options.progress)
      options.progress(OpenProgress{OpenProgress::Step::kIndexing, done, std::max<std::uint64_t>(total, 1)});
  };
  std::optional<Error> failure = WriteDeflateIndex(*compressed, member.crc32, key, fd, progress);
  if (::close(fd) != 0 && !failure) {
    failure = Error{"cannot write the index of a zipped image", making, std::generic_category().message(errno)};
  }
  std::error_code ec;
  if (failure) {
    std::filesystem::remove(making, ec);
    // A write the cache's disc refused (full): made again in a temporary file.
    if (failure->what.starts_with("cannot write") && !index_file.empty()) {
      return IndexOf(compressed, member, key, {}, options, hold);
    }
    if (failure->path.empty()) failure->path = folder;
    return *failure;
  }
  std::filesystem::path kept = making;
  if (!index_file.empty()) {
    std::filesystem::rename(making, index_file, ec);
    if (ec) std::filesystem::remove(making, ec);
    kept = index_file;
    hold = std::move(making_hold);
  }
  Result<std::unique_ptr<DiscBytes>> file = OpenHostFile(kept);
  // Indexes count against the images folder's bound too; the new one is kept.
  if (!index_file.empty()) TrimImagesFolder(index_file.parent_path(), options.image_cache_bytes, index_file);
  // Without a cache the index lives only as long as the disc holds it open.
  if (index_file.empty()) std::filesystem::remove(making, ec);
  if (!file) return file.error();
  return ReadDeflateIndex(std::shared_ptr<DiscBytes>(std::move(*file)), key);
}

// A cue sheet is inflated whole: an index would cost more than it saves.
constexpr std::uint64_t kWholeInMemory = std::uint64_t{1} << 20;

Result<std::shared_ptr<DiscBytes>> InflateWhole(DiscBytes& compressed, const ZipEntryRecord& member) {
  std::string in(static_cast<std::size_t>(std::min<std::uint64_t>(compressed.Size(), kWholeInMemory * 2)), '\0');
  Result<std::size_t> got = compressed.ReadAt(0, in);
  if (!got) return got.error();
  std::string out(static_cast<std::size_t>(member.uncompressed_size), '\0');
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK)
    return Error{"cannot read the zipped image", compressed.Path(), "out of memory"};
  stream.next_in = reinterpret_cast<Bytef*>(in.data());
  stream.avail_in = static_cast<uInt>(*got);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&stream, Z_FINISH);
  const bool whole = status == Z_STREAM_END && stream.avail_out == 0;
  inflateEnd(&stream);
  if (!whole || crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()) != member.crc32) {
    return Error{"cannot read the zipped image", compressed.Path(), member.raw_name + " is damaged or cut short"};
  }
  std::shared_ptr<DiscBytes> bytes = MakeMemoryBytes(std::move(out), compressed.Path());
  return bytes;
}

// Files of an image's user data kept in the images folder as "KEY.WHAT": the entry of the image's index, kept and
// removed with it.
class CacheKeeper final : public ImageKeeper {
 public:
  CacheKeeper(std::shared_ptr<DiscBytes> user_data, std::filesystem::path folder, std::string key, std::uint64_t bound)
      : user_data_(std::move(user_data)), folder_(std::move(folder)), key_(std::move(key)) {
    options_.image_cache_bytes = bound;
  }

  std::filesystem::path KeepBytes(std::uint64_t offset, std::uint64_t size) override {
    std::array<char, 40> what{};
    std::snprintf(what.data(), what.size(), "%llx-%llx.kept", static_cast<unsigned long long>(offset),
                  static_cast<unsigned long long>(size));
    const std::filesystem::path kept = File(what.data());
    std::error_code ec;
    if (std::filesystem::file_size(kept, ec) == size && !ec) {
      TouchCacheEntry(kept);
      return kept;
    }
    return KeepCopy(*user_data_, offset, size, folder_, kept.filename().string(), options_, false);
  }

  std::optional<std::string> Kept(std::string_view what) override {
    Result<std::unique_ptr<DiscBytes>> file = OpenHostFile(File(what));
    if (!file || (*file)->Size() > kMaxKeptText) return std::nullopt;
    std::string text(static_cast<std::size_t>((*file)->Size()), '\0');
    if (ReadExactly(**file, 0, text)) return std::nullopt;
    TouchCacheEntry(File(what));
    return text;
  }

  void Keep(std::string_view what, const std::string& text) override {
    if (text.size() > kMaxKeptText) return;
    std::unique_ptr<DiscBytes> bytes = MakeMemoryBytes(text);
    KeepCopy(*bytes, 0, text.size(), folder_, File(what).filename().string(), options_, false);
  }

 private:
  static constexpr std::uint64_t kMaxKeptText = std::uint64_t{256} << 20;

  std::filesystem::path File(std::string_view what) const { return folder_ / (key_ + "." + std::string(what)); }

  std::shared_ptr<DiscBytes> user_data_;
  std::filesystem::path folder_;
  std::string key_;
  DiscOptions options_;
};

class ZippedImage {
 public:
  ZippedImage(std::shared_ptr<DiscBytes> zip, std::filesystem::path location, const DiscOptions& options,
              ArchiveKey key, std::filesystem::path images)
      : zip_(std::move(zip)),
        location_(std::move(location)),
        options_(options),
        key_(key),
        images_(std::move(images)) {}

  // The member's bytes as they were before zipping.
  // Bytes(member, true): a small deflated one (a cue sheet) is inflated whole into memory instead.
  Result<std::shared_ptr<DiscBytes>> Bytes(const ZipEntryRecord& member, bool small = false) {
    Result<std::uint64_t> data = ZipEntryDataOffset(*zip_, member);
    if (!data) return data.error();
    std::shared_ptr<DiscBytes> compressed = MakeSliceBytes(zip_, *data, member.compressed_size);
    if (member.method == 0) {
      if (member.compressed_size != member.uncompressed_size) {
        return Error{"cannot read the zip file", location_, member.raw_name + " is stored with two different sizes"};
      }
      return compressed;
    }
    if (small && member.uncompressed_size <= kWholeInMemory) return InflateWhole(*compressed, member);
    const DeflateIndexKey index_key{
        key_.size, key_.time, key_.hash, *data, member.compressed_size, member.uncompressed_size};
    const std::filesystem::path index_file = images_.empty() ? images_ : images_ / (key_.Name(*data) + ".zidx");
    EntryHold hold;
    Result<DeflateIndex> index = IndexOf(compressed, member, index_key, index_file, options_, hold);
    if (!index) return index.error();
    if (hold.held()) kept_key_ = key_.Name(*data);
    return HoldingEntry(MakeInflatedBytes(std::move(compressed), std::move(*index), location_), std::move(hold));
  }

  // The user data of the first data track of the cue sheet member, its .bin taken from the same archive.
  // A .bin packed some other way sends the whole archive to unpack.
  Result<std::shared_ptr<DiscBytes>> FromCueSheet(const ZipEntryRecord& cue, const std::vector<ZipEntryRecord>& members,
                                                  const std::function<Result<std::shared_ptr<DiscBytes>>()>& unpack) {
    if (cue.uncompressed_size > kMaxCueSheetBytes)
      return Error{"cannot open", location_, cue.raw_name + " is too large for a cue sheet"};
    Result<std::shared_ptr<DiscBytes>> bytes = Bytes(cue, true);
    if (!bytes) return bytes.error();
    std::string text(static_cast<std::size_t>(cue.uncompressed_size), '\0');
    if (auto failure = ReadExactly(**bytes, 0, text)) return *failure;
    const std::filesystem::path shown = location_.string() + ":" + cue.raw_name;
    Result<std::vector<CueTrack>> tracks = ParseCueSheet(text, shown);
    if (!tracks) return tracks.error();
    const auto data = std::find_if(tracks->begin(), tracks->end(), [](const CueTrack& t) { return t.mode != "AUDIO"; });
    if (data == tracks->end()) return Error{"cannot open", shown, "it holds audio tracks only"};
    const std::optional<SectorLayout> layout = LayoutOfTrackMode(data->mode);
    if (!layout) {
      return Error{"cannot open", shown,
                   "track " + std::to_string(data->number) + " is " + data->mode + ", which the menu cannot read"};
    }
    // As beside a cue sheet on the host: only the file name counts, the exact name first, then with letter case
    // ignored.
    const std::string_view wanted = BaseName(data->file);
    const ZipEntryRecord* bin = nullptr;
    for (const ZipEntryRecord& member : members) {
      if (BaseName(member.raw_name) == wanted) bin = &member;
    }
    for (const ZipEntryRecord& member : members) {
      if (bin == nullptr && SameNameIgnoringCase(BaseName(member.raw_name), wanted)) bin = &member;
    }
    if (bin == nullptr) {
      return Error{"cannot open the data file named by", shown, "\"" + data->file + "\" is not in the archive"};
    }
    if (!Readable(*bin)) return unpack();
    Result<std::shared_ptr<DiscBytes>> raw = Bytes(*bin);
    if (!raw) return raw.error();
    std::shared_ptr<DiscBytes> sectors =
        MakeSectorBytes(std::move(*raw), data->index1_frame * layout->sector_size, *layout);
    return sectors;
  }

  // The user data of a member that is an image by itself, opened as its format opens a file of the host.
  Result<std::shared_ptr<DiscBytes>> Read(const ZipEntryRecord& member, const ImageFormat& format) {
    Result<std::shared_ptr<DiscBytes>> bytes = Bytes(member);
    if (!bytes) return bytes.error();
    Result<ImageProbe> probe = ProbeImage(location_, std::move(*bytes));
    if (!probe) return probe.error();
    Result<ImageUserData> data = format.open(*probe, format);
    if (!data) return data.error();
    return data->user_data;
  }

  static bool Readable(const ZipEntryRecord& member) { return member.method == 0 || member.method == 8; }

  // What keeps files of user_data beside the index of the member last read through one; none when there is no
  // such index (a stored member is read as a file is already) or no cache.
  std::shared_ptr<ImageKeeper> Keeper(std::shared_ptr<DiscBytes> user_data) const {
    if (kept_key_.empty()) return nullptr;
    return std::make_shared<CacheKeeper>(std::move(user_data), images_, kept_key_, options_.image_cache_bytes);
  }

 private:
  std::shared_ptr<DiscBytes> zip_;
  std::filesystem::path location_;
  const DiscOptions& options_;
  ArchiveKey key_;
  std::filesystem::path images_;
  std::string kept_key_;
};

// The image of an archive unpacked into the cache, held there while it is read; or, without a cache or where the
// cache cannot take it (past its bound, no room, not writable), into a temporary folder removed once the image is
// open.
Result<std::shared_ptr<DiscBytes>> OpenUnpacked(const std::filesystem::path& location, const DiscOptions& options,
                                                const ArchiveKey& key, const std::filesystem::path& images,
                                                const UnpackedImageReader& read_unpacked) {
  std::error_code ec;
  if (!images.empty()) {
    const std::filesystem::path folder = images / key.Name(0);
    EntryHold hold = HoldCacheEntry(folder);
    bool made = false;
    if (!hold.held()) {
      std::optional<Error> failure = UnpackImageFiles(location, folder, options, true, hold);
      // The archive's own faults end the opening; the cache's are passed over.
      if (failure && failure->what != kCannotUnpackInto) return *failure;
      made = !failure;
    }
    if (hold.held()) {
      if (made) {
        TrimImagesFolder(images, options.image_cache_bytes, folder);
      } else {
        TouchCacheEntry(folder);
      }
      Result<std::filesystem::path> image = ChooseUnpackedImage(folder, location);
      if (!image) return image.error();
      Result<std::shared_ptr<DiscBytes>> data = read_unpacked(*image);
      if (!data) return data.error();
      return HoldingEntry(std::move(*data), std::move(hold));
    }
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "qobmenu-image-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Error{std::string(kCannotUnpackInto), std::filesystem::temp_directory_path(),
                 std::generic_category().message(errno)};
  }
  const std::filesystem::path folder = std::filesystem::path(pattern) / "image";
  EntryHold hold;
  if (auto failure = UnpackImageFiles(location, folder, options, false, hold)) {
    std::filesystem::remove_all(folder.parent_path(), ec);
    return *failure;
  }
  Result<std::filesystem::path> image = ChooseUnpackedImage(folder, location);
  Result<std::shared_ptr<DiscBytes>> data =
      image ? read_unpacked(*image) : Result<std::shared_ptr<DiscBytes>>(image.error());
  // Open files stay readable once their names are gone.
  std::filesystem::remove_all(folder.parent_path(), ec);
  return data;
}

// The member read in place and its format: of the formats a ZIP's members are read in place in, the first in the
// table's order that a member is named with, and of those members the largest.
std::pair<const ZipEntryRecord*, const ImageFormat*> ChooseMember(const std::vector<ZipEntryRecord>& members) {
  for (const ImageFormat& format : ImageFormats()) {
    if (!format.read_in_zip) continue;
    const ZipEntryRecord* found = nullptr;
    for (const ZipEntryRecord& member : members) {
      if (FormatNamed(member.raw_name) == &format &&
          (found == nullptr || member.uncompressed_size > found->uncompressed_size)) {
        found = &member;
      }
    }
    if (found != nullptr) return {found, &format};
  }
  return {nullptr, nullptr};
}

Result<ArchivedImage> Unkept(Result<std::shared_ptr<DiscBytes>> data) {
  if (!data) return data.error();
  return ArchivedImage{std::move(*data), {}};
}

}  // namespace

std::optional<std::uint64_t> ParseImageCacheMegabytes(std::string_view text) {
  std::uint64_t megabytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), megabytes);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
      megabytes > (std::uint64_t{1} << 43)) {
    return std::nullopt;
  }
  return megabytes << 20;
}

Result<ArchivedImage> OpenArchivedImage(std::shared_ptr<DiscBytes> archive, const std::filesystem::path& location,
                                        const DiscOptions& options, const UnpackedImageReader& read_unpacked) {
  Result<ArchiveKey> key = KeyOfArchive(location);
  if (!key) return key.error();
  // A cache that cannot be made (a home folder read-only) costs the pass again next time, not the opening.
  Result<std::filesystem::path> images = ImagesFolder(options);
  if (!images) images = std::filesystem::path();
  Result<std::vector<ZipEntryRecord>> members = ReadZipCentralDirectory(*archive);
  // A 7z or a RAR is unpacked whole; a ZIP is known by its end record, so a self-extracting one is read in place.
  if (!members && members.error().kind == ErrorKind::kNotThisFormat) {
    return Unkept(OpenUnpacked(location, options, *key, *images, read_unpacked));
  }
  if (!members) return members.error();
  const auto [chosen, format] = ChooseMember(*members);
  const bool others = std::any_of(members->begin(), members->end(),
                                  [](const ZipEntryRecord& member) { return HasImageExtension(member.raw_name); });
  if (chosen == nullptr && !others) {
    return Error{"cannot open", location, "the zip file holds no disc image (" + ImageExtensionsText() + ")"};
  }
  if (chosen != nullptr && chosen->Encrypted()) {
    return Error{"cannot open", location, chosen->raw_name + " is encrypted"};
  }
  // Other image kinds, and members packed with a method other than deflate, are read from an unpacked copy.
  if (chosen == nullptr || !ZippedImage::Readable(*chosen)) {
    return Unkept(OpenUnpacked(location, options, *key, *images, read_unpacked));
  }
  ZippedImage zipped(archive, location, options, *key, *images);
  Result<std::shared_ptr<DiscBytes>> data =
      format->role == ImageRole::kDescriptor
          ? zipped.FromCueSheet(*chosen, *members,
                                [&] { return OpenUnpacked(location, options, *key, *images, read_unpacked); })
          : zipped.Read(*chosen, *format);
  if (!data) return data.error();
  ArchivedImage image{*data, zipped.Keeper(*data)};
  return image;
}

}  // namespace qob
