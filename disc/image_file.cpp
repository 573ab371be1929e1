#include "disc/image_file.h"

#include <string>

#include "disc/archived/unpacked_image_cache.h"
#include "disc/disc.h"
#include "disc/image/image_formats.h"

namespace qob {
namespace {

// What a format's user data unpacked into the cache is called beside the key of its file ("chd").
constexpr std::uint64_t kUnpackedDataTrack = 0x636864;

// The user data of a format whose every read decodes (CHD), unpacked once into the cache as a plain image that later
// openings read as they read an ISO. Without a cache, or when it cannot be kept there (larger than the cache's
// bound, no room, a part that does not decode), it is read as it lies.
Result<std::shared_ptr<DiscBytes>> UnpackedUserData(const ImageFormat& format, const ImageProbe& probe,
                                                    const DiscOptions& options) {
  const Result<std::filesystem::path> images = ImagesFolder(options);
  const Result<ArchiveKey> key =
      images && !images->empty() ? KeyOfArchive(probe.location) : Result<ArchiveKey>(Error{});
  std::string name;
  if (key) {
    name = key->Name(kUnpackedDataTrack) + std::string(IsoImageFormat().extensions.front());
    EntryHold hold = HoldCacheEntry(*images / name);
    if (Result<std::unique_ptr<DiscBytes>> kept = OpenHostFile(*images / name); hold.held() && kept) {
      TouchCacheEntry(*images / name);
      return HoldingEntry(std::move(*kept), std::move(hold));
    }
  }
  Result<ImageUserData> data = format.open(probe, format);
  if (!data) return data.error();
  std::shared_ptr<DiscBytes> direct = std::move(data->user_data);
  if (key) {
    EntryHold hold;
    const std::filesystem::path kept = KeepCopy(*direct, 0, direct->Size(), *images, name, options, true, &hold);
    if (!kept.empty()) {
      if (Result<std::unique_ptr<DiscBytes>> file = OpenHostFile(kept))
        return HoldingEntry(std::move(*file), std::move(hold));
    }
  }
  return direct;
}

Result<std::shared_ptr<DiscBytes>> ReadUnpacked(const std::filesystem::path& unpacked) {
  Result<OpenedImageFile> image = OpenImageFile(unpacked, nullptr);
  if (!image) return image.error();
  return image->user_data;
}

}  // namespace

Result<OpenedImageFile> OpenImageFile(const std::filesystem::path& location, const DiscOptions* options) {
  DiscOptions uncached;
  if (options != nullptr && options->read_image_itself) {
    uncached = *options;
    uncached.cache_folder.clear();
    options = &uncached;
  }
  Result<std::unique_ptr<DiscBytes>> file = OpenHostFile(location);
  if (!file) return file.error();
  Result<ImageProbe> probe = ProbeImage(location, std::move(*file));
  if (!probe) return probe.error();
  const ImageFormat& format = RecogniseImage(*probe, options != nullptr);
  if (format.role == ImageRole::kArchive) {
    Result<ArchivedImage> archived = OpenArchivedImage(probe->file, location, *options, ReadUnpacked);
    if (!archived) return archived.error();
    return OpenedImageFile{std::move(archived->user_data), {}, std::move(archived->keeper)};
  }
  if (format.unpack_to_cache && options != nullptr) {
    Result<std::shared_ptr<DiscBytes>> data = UnpackedUserData(format, *probe, *options);
    if (!data) return data.error();
    return OpenedImageFile{std::move(*data), {}, nullptr};
  }
  Result<ImageUserData> data = format.open(*probe, format);
  if (!data) return data.error();
  return OpenedImageFile{std::move(data->user_data), data->mountable ? location : std::filesystem::path(), nullptr};
}

Result<std::unique_ptr<Disc>> OpenImageBytes(std::string bytes) {
  Result<ImageProbe> probe = ProbeImage("(memory)", MakeMemoryBytes(std::move(bytes)));
  if (!probe) return probe.error();
  // Bytes alone hold no descriptor's data files: only the formats whose sectors lie in the file itself are asked.
  const ImageFormat* format = &IsoImageFormat();
  for (const ImageFormat& candidate : ImageFormats()) {
    if (candidate.role == ImageRole::kImage && candidate.recognise(*probe, candidate)) {
      format = &candidate;
      break;
    }
  }
  Result<ImageUserData> data = format->open(*probe, *format);
  if (!data) return data.error();
  return OpenImageSource(std::move(data->user_data), "(memory)");
}

}  // namespace qob
