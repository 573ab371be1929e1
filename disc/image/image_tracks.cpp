#include "disc/image/image_tracks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <system_error>

#include "bytes/byte_order.h"
#include "bytes/folder_lookup.h"

namespace qob {
namespace {

constexpr std::uint64_t kUser = kUserDataSize;
// Where a file system's primary volume descriptor lies, in sectors from the start of its session.
constexpr std::uint64_t kDescriptorSector = 16;
// The volume descriptor set is a handful of sectors; a longer run is not one.
constexpr std::uint64_t kMaxDescriptors = 16;
// How far into a track the root folder is looked for when nothing else tells where its session starts: it follows
// the descriptors and the path tables, a few dozen sectors in on any disc the menu reads.
constexpr std::uint64_t kRootSearchSectors = 4096;

// The sector where the primary volume descriptor of a session's user data puts the root folder (an address on
// the whole disc), if the data holds one.
std::optional<std::uint64_t> RootFolderAddress(DiscBytes& user) {
  std::array<unsigned char, 192> pvd{};
  if (ReadExactly(user, kDescriptorSector * kUser, std::span(reinterpret_cast<char*>(pvd.data()), pvd.size()))) {
    return std::nullopt;
  }
  if (pvd[0] != 1 || std::memcmp(pvd.data() + 1, "CD001", 5) != 0) return std::nullopt;
  return Le32(pvd.data() + 156 + 2);
}

// Whether sector local of the user data is a root folder whose first record ("." itself) points at root.
bool RootFolderAt(DiscBytes& user, std::uint64_t local, std::uint64_t root) {
  std::array<unsigned char, 34> record{};
  if (ReadExactly(user, local * kUser, std::span(reinterpret_cast<char*>(record.data()), record.size()))) return false;
  return record[0] >= 34 && Le32(record.data() + 2) == root && record[32] == 1 && record[33] == 0;
}

// Sectors of the disc, each from the first region that holds it; sectors no region holds read as zeros (the gaps
// between sessions, and the audio a data session never points into).
class DiscView final : public DiscBytes {
 public:
  struct Region {
    std::uint64_t begin = 0;  // sectors of the disc [begin, end)
    std::uint64_t end = 0;
    std::shared_ptr<DiscBytes> source;
    std::uint64_t source_first = 0;  // the sector of source at begin
  };

  DiscView(std::vector<Region> regions, std::uint64_t size, std::filesystem::path path)
      : regions_(std::move(regions)), size_(size), path_(std::move(path)) {}

  std::uint64_t Size() const override { return size_; }
  const std::filesystem::path& Path() const override { return path_; }

  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    if (offset >= size_) return std::size_t{0};
    const std::size_t total = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - offset));
    std::size_t done = 0;
    while (done < total) {
      const std::uint64_t position = offset + done;
      const std::uint64_t sector = position / kUser;
      const Region* region = nullptr;
      std::uint64_t run_end = size_ / kUser + 1;
      for (const Region& candidate : regions_) {
        if (region == nullptr && candidate.begin <= sector && sector < candidate.end) {
          region = &candidate;
          run_end = std::min(run_end, candidate.end);
        } else if (candidate.begin > sector) {
          // A region that starts further on and comes first ends the run, as it does a run of zeros.
          if (region == nullptr) run_end = std::min(run_end, candidate.begin);
        }
      }
      const std::size_t piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(total - done, run_end * kUser - position));
      const std::span<char> target = buffer.subspan(done, piece);
      if (region == nullptr) {
        std::fill(target.begin(), target.end(), '\0');
      } else {
        const std::uint64_t from = (sector - region->begin + region->source_first) * kUser + position % kUser;
        if (auto failure = ReadExactly(*region->source, from, target)) return *failure;
      }
      done += piece;
    }
    return total;
  }

 private:
  std::vector<Region> regions_;  // the first holding a sector wins
  std::uint64_t size_;
  std::filesystem::path path_;
};

// The user data of one data track, up to its end or the end of its file, whichever comes first.
Result<std::shared_ptr<DiscBytes>> TrackUserData(const ImageTrack& track, const std::filesystem::path& image) {
  const std::string name = "track " + std::to_string(track.number);
  if (!track.file) return Error{"cannot open", image, name + " has no data file"};
  const std::uint64_t file_size = track.file->Size();
  if (track.offset > file_size) {
    return Error{"cannot open", image,
                 name + " begins at byte " + std::to_string(track.offset) + ", past the end of its data file (" +
                     std::to_string(file_size) + " bytes)"};
  }
  const std::uint64_t available = file_size - track.offset;
  const std::uint64_t size = track.layout->sector_size;
  const std::uint64_t length = track.sectors && *track.sectors <= available / size ? *track.sectors * size : available;
  std::shared_ptr<DiscBytes> slice = MakeSliceBytes(track.file, track.offset, length);
  return std::shared_ptr<DiscBytes>(MakeSectorBytes(std::move(slice), 0, *track.layout));
}

// Where the session of a data track starts on the disc: what the image says, else what its first sector's header
// says, else the start of the disc, the first of these that puts the root folder where the file system says it is;
// if none does, the place found by looking for the root folder in the track.
std::uint64_t SessionStart(const ImageTrack& track, DiscBytes& user) {
  std::vector<std::int64_t> candidates;
  if (track.address) candidates.push_back(*track.address);
  if (track.layout->sector_size >= 2352) {
    if (auto header = RawSectorAddress(*track.file, track.offset)) candidates.push_back(*header);
  }
  candidates.push_back(0);
  const std::optional<std::uint64_t> root = RootFolderAddress(user);
  const std::uint64_t fallback = static_cast<std::uint64_t>(std::max<std::int64_t>(candidates.front(), 0));
  if (!root) return fallback;
  for (std::int64_t start : candidates) {
    if (start >= 0 && static_cast<std::uint64_t>(start) <= *root &&
        RootFolderAt(user, *root - static_cast<std::uint64_t>(start), *root)) {
      return static_cast<std::uint64_t>(start);
    }
  }
  const std::uint64_t last =
      std::min<std::uint64_t>({user.Size() / kUser, kDescriptorSector + kRootSearchSectors, *root + 1});
  for (std::uint64_t local = kDescriptorSector + 1; local < last; ++local) {
    if (RootFolderAt(user, local, *root)) return *root - local;
  }
  return fallback;
}

// How many sectors the volume descriptor set of user data takes, its terminator included.
std::uint64_t DescriptorCount(DiscBytes& user) {
  for (std::uint64_t i = 0; i < kMaxDescriptors; ++i) {
    std::array<char, 6> head{};
    if (ReadExactly(user, (kDescriptorSector + i) * kUser, head)) return i;
    if (std::memcmp(head.data() + 1, "CD001", 5) != 0) return i;
    if (static_cast<unsigned char>(head[0]) == 255) return i + 1;
  }
  return kMaxDescriptors;
}

}  // namespace

Result<std::unique_ptr<DiscBytes>> OpenLastDataSession(const std::vector<ImageTrack>& tracks,
                                                       const std::filesystem::path& image) {
  const ImageTrack* chosen = nullptr;
  for (const ImageTrack& track : tracks) {
    if (!track.audio && (chosen == nullptr || track.session > chosen->session)) chosen = &track;
  }
  if (chosen == nullptr) return Error{"cannot open", image, "it holds audio tracks only"};
  if (chosen->file && chosen->offset > chosen->file->Size()) {
    return Error{"cannot open", image,
                 "track " + std::to_string(chosen->number) + " begins at byte " + std::to_string(chosen->offset) +
                     ", past the end of its data file (" + std::to_string(chosen->file->Size()) + " bytes)"};
  }
  if (!chosen->layout) {
    return Error{"cannot open", image,
                 "track " + std::to_string(chosen->number) + " is " + chosen->mode +
                     ", which the menu cannot read (it reads MODE1 and MODE2 form 1 data)"};
  }
  Result<std::shared_ptr<DiscBytes>> user = TrackUserData(*chosen, image);
  if (!user) return user.error();
  const std::uint64_t start = SessionStart(*chosen, **user);
  const std::uint64_t user_sectors = (*user)->Size() / kUser;
  if (start == 0) {
    return std::unique_ptr<DiscBytes>(
        std::make_unique<DiscView>(std::vector<DiscView::Region>{{0, user_sectors, *user, 0}}, (*user)->Size(), image));
  }
  if (start > std::numeric_limits<std::uint64_t>::max() / kUser - user_sectors) {
    return Error{"cannot open", image, "its data session starts past any disc's end"};
  }
  std::vector<DiscView::Region> regions;
  // The descriptors lie 16 sectors into the session, where a reader of the disc looks for them only when told
  // where the session starts; shown at 16, every reader finds them. Sectors 16 on of the first session hold only
  // that session's own descriptors, never a file the later one points to. Some writers give the volume's size
  // counted from the session's start: it is shown counted from the disc's, as the tree's addresses are.
  const std::uint64_t descriptors = DescriptorCount(**user);
  if (descriptors > 0 && kDescriptorSector + descriptors <= start) {
    std::string copy(static_cast<std::size_t>(descriptors * kUser), '\0');
    if (auto failure = ReadExactly(**user, kDescriptorSector * kUser, copy)) return *failure;
    for (std::size_t at = 0; at < copy.size(); at += kUser) {
      const auto type = static_cast<unsigned char>(copy[at]);
      if (type != 1 && type != 2) continue;
      auto* size = reinterpret_cast<unsigned char*>(copy.data() + at + 80);
      const std::uint64_t declared = Le32(size);
      if (declared > user_sectors || start + declared > 0xFFFFFFFF) continue;
      const auto absolute = static_cast<std::uint32_t>(start + declared);
      for (int i = 0; i < 4; ++i) {
        size[i] = static_cast<unsigned char>(absolute >> (8 * i));
        size[7 - i] = static_cast<unsigned char>(absolute >> (8 * i));
      }
    }
    regions.push_back({kDescriptorSector, kDescriptorSector + descriptors, MakeMemoryBytes(std::move(copy), image), 0});
  }
  regions.push_back({start, start + user_sectors, *user, 0});
  // Earlier data sessions: a later session's tree may still point at files written in them.
  for (const ImageTrack& track : tracks) {
    if (&track == chosen || track.audio || !track.layout || !track.address || *track.address < 0) continue;
    Result<std::shared_ptr<DiscBytes>> earlier = TrackUserData(track, image);
    if (!earlier) continue;
    const auto begin = static_cast<std::uint64_t>(*track.address);
    if (begin >= start) continue;
    regions.push_back({begin, std::min(start, begin + (*earlier)->Size() / kUser), *earlier, 0});
  }
  return std::unique_ptr<DiscBytes>(
      std::make_unique<DiscView>(std::move(regions), start * kUser + (*user)->Size(), image));
}

Result<std::unique_ptr<DiscBytes>> OpenFileBeside(const std::filesystem::path& description, const std::string& named) {
  const std::size_t separator = named.find_last_of("\\/");
  const std::string name = separator == std::string::npos ? named : named.substr(separator + 1);
  if (name.empty() || name == "." || name == "..") {
    return Error{"cannot open the data file named by", description, "\"" + named + "\" names no file"};
  }
  const std::filesystem::path folder = description.parent_path();
  std::filesystem::path path = folder / name;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (auto found = FindEntryIgnoringCase(folder.empty() ? std::filesystem::path(".") : folder, name)) {
      path = folder / *found;
    }
  }
  Result<std::unique_ptr<DiscBytes>> file = OpenHostFile(path);
  if (!file) {
    return Error{"cannot open the data file named by", description,
                 "\"" + named + "\": " + file.error().reason + " (" + path.string() + ")"};
  }
  return file;
}

}  // namespace qob
