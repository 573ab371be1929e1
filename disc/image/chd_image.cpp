/*
 * Opens a version-5 CHD image of a CD or DVD. OpenChd reads the header and map, checks each hunk
 * against the file's size and the codecs the header names, walks the metadata list for the tracks,
 * and wraps the map in the decompressing frames. OpenChdImage then takes the whole image for a
 * DVD, or else the first track that is not audio, drops a pregap the image stores, and serves that
 * track's frames as sectors in the layout its type names. Each failure comes back as an Error
 * naming the file and a reason.
 */
#include "disc/image/chd_image.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "bytes/byte_order.h"
#include "disc/image/chd_codecs.h"
#include "disc/image/chd_frames.h"
#include "disc/image/chd_map.h"
#include "disc/image/sectors.h"

namespace qob {
namespace {

using chd::Header;
using chd::KnownCodec;
using chd::MakeTag;
using chd::MapEntry;
using chd::Refused;

// These limits end the metadata walk when its next offsets loop, and bound the text read for one
// track entry.
constexpr int kMaxMetadataEntries = 4096;
constexpr std::uint32_t kMaxMetadataText = 4096;

constexpr std::uint32_t kTrackText = MakeTag("CHT2");
constexpr std::uint32_t kOldTrackText = MakeTag("CHTR");
constexpr std::uint32_t kBinaryTracks = MakeTag("CHCD");
constexpr std::uint32_t kGdromTracks = MakeTag("CHGD");
constexpr std::uint32_t kGdromTrackText = MakeTag("CHGT");
constexpr std::uint32_t kDvd = MakeTag("DVD ");

// Renders a tag's four bytes from the most significant one on, with any unprintable byte shown as
// '?', for messages.
std::string TagText(std::uint32_t tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((tag >> shift) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

// "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:342 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"
std::optional<ChdTrack> ParseTrackText(std::string_view text) {
  ChdTrack track;
  bool has_number = false;
  bool has_frames = false;
  // At most nine digits, so the value stays below 10^9 and fits 32 bits. An empty value, a sign or
  // any other character is refused.
  const auto number = [](std::string_view value) -> std::optional<std::uint32_t> {
    if (value.empty() || value.size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = word.find(':');
    // Words without a colon, including the empty words two spaces make, are skipped. Unknown keys
    // are ignored, and a repeated key keeps its last value.
    if (colon == std::string_view::npos) continue;
    const std::string_view key = word.substr(0, colon);
    const std::string_view value = word.substr(colon + 1);
    if (key == "TRACK") {
      const auto n = number(value);
      if (!n) return std::nullopt;
      track.number = static_cast<int>(*n);
      has_number = true;
    } else if (key == "TYPE") {
      track.type = std::string(value);
    } else if (key == "FRAMES") {
      const auto n = number(value);
      if (!n) return std::nullopt;
      track.frames = *n;
      has_frames = true;
    } else if (key == "PREGAP") {
      const auto n = number(value);
      if (!n) return std::nullopt;
      track.pregap = *n;
    } else if (key == "PGTYPE") {
      // A pregap type beginning with V: its frames are in the image.
      track.pregap_in_image = !value.empty() && value[0] == 'V';
    }
  }
  if (!has_number || !has_frames || track.type.empty()) return std::nullopt;
  return track;
}

struct TrackList {
  std::vector<ChdTrack> tracks;
  bool dvd = false;
};

Result<TrackList> ReadTracks(DiscBytes& file, const Header& header) {
  TrackList list;
  std::uint64_t offset = header.meta_offset;
  // Entries are linked by the offset of the next one, and an offset of 0 ends the list.
  for (int entries = 0; offset != 0; ++entries) {
    if (entries >= kMaxMetadataEntries) return Refused(file.Path(), "its metadata is damaged (the list loops)");
    std::array<unsigned char, 16> raw{};
    if (ReadExactly(file, offset, std::span<char>(reinterpret_cast<char*>(raw.data()), raw.size()))) {
      return Refused(file.Path(), "its metadata is cut short");
    }
    const std::uint32_t tag = static_cast<std::uint32_t>(BigEndian(&raw[0], 4));
    // An entry's 16-byte head holds its tag in bytes 0 to 3, its data length in 5 to 7 and the
    // next entry's offset in 8 to 15, and its data follows the head.
    const std::uint32_t length = static_cast<std::uint32_t>(BigEndian(&raw[5], 3));
    const std::uint64_t next = BigEndian(&raw[8], 8);
    if (tag == kTrackText || tag == kOldTrackText) {
      if (length > kMaxMetadataText) return Refused(file.Path(), "its track list is damaged");
      std::string text(length, '\0');
      if (ReadExactly(file, offset + 16, text)) return Refused(file.Path(), "its metadata is cut short");
      // The text ends at its first NUL, so padding after it is not parsed.
      text.resize(std::strlen(text.c_str()));
      std::optional<ChdTrack> track = ParseTrackText(text);
      if (!track) return Refused(file.Path(), "its track list is damaged (\"" + text + "\")");
      if (list.tracks.size() >= 99) return Refused(file.Path(), "its track list is damaged (more than 99 tracks)");
      list.tracks.push_back(std::move(*track));
    } else if (tag == kBinaryTracks) {
      return Refused(file.Path(),
                     "its track list is in the binary form of early CHD images, which the menu does not "
                     "read (`chdman copy` writes it anew)");
    } else if (tag == kGdromTracks || tag == kGdromTrackText) {
      return Refused(file.Path(), "it is a GD-ROM image, which the menu does not read");
    } else if (tag == kDvd) {
      list.dvd = true;
    }
    offset = next;
  }
  // chdman pads each track to a whole number of 4 frames.
  std::uint64_t frame = 0;
  for (ChdTrack& track : list.tracks) {
    track.first_frame = frame;
    // Tracks take their frames in list order. A track of 342 frames takes 344, so the next one
    // starts at frame 344.
    frame += (static_cast<std::uint64_t>(track.frames) + 3) / 4 * 4;
  }
  return list;
}

// The sector layout of a track type: where the 2048 bytes of user data lie in each frame.
std::optional<SectorLayout> LayoutOfTrackType(const std::string& type) {
  // A type not listed here gives no layout.
  std::optional<SectorLayout> layout;
  if (type == "MODE1" || type == "MODE1/2048") layout = SectorLayout{kUserDataSize, 0};
  if (type == "MODE1_RAW" || type == "MODE1/2352") layout = kMode1Raw;
  if (type == "MODE2_RAW" || type == "MODE2/2352") layout = kMode2Form1Raw;
  if (type == "MODE2_FORM1" || type == "MODE2/2048") layout = SectorLayout{kUserDataSize, 0};
  if (type == "MODE2" || type == "MODE2/2336" || type == "MODE2_FORM_MIX") layout = SectorLayout{2336, 8};
  // Every layout steps a whole 2448-byte frame per sector, so the subcode after each sector is
  // passed over.
  if (layout) layout->sector_size = kChdFrameSize;
  return layout;
}

}  // namespace

bool StartsWithChdTag(std::span<const char> head) {
  return head.size() >= 8 && std::memcmp(head.data(), "MComprHD", 8) == 0;
}

Result<ChdImage> OpenChd(std::shared_ptr<DiscBytes> file) {
  Result<Header> header = chd::ReadHeader(*file);
  if (!header) return header.error();
  Result<std::vector<MapEntry>> map = chd::ReadMap(*file, *header);
  if (!map) return map.error();
  // Every hunk is checked against the file once, here, so that an image cut short or one made with a codec the
  // menu lacks is refused at once with its reason rather than at some later read.
  std::uint64_t end = 0;
  for (std::size_t hunk = 0; hunk < map->size(); ++hunk) {
    const MapEntry& entry = (*map)[hunk];
    if (entry.kind == chd::kParent) {
      return Refused(file->Path(), "hunk " + std::to_string(hunk) +
                                       " lies in a parent CHD image, which it does not "
                                       "name; the menu reads whole images only");
    }
    // Kinds below kUncompressed are codec kinds, and each one's tag must be a codec this code can
    // decode.
    if (entry.kind < chd::kUncompressed && !KnownCodec(header->codecs[entry.kind])) {
      return Refused(file->Path(), "it is compressed with \"" + TagText(header->codecs[entry.kind]) +
                                       "\", which the menu cannot undo (it reads cdlz, cdzl, cdfl, lzma and zlib)");
    }
    // Only hunks with stored bytes count toward the end: copies, parent hunks and zero hunks
    // occupy none.
    if (entry.kind <= chd::kUncompressed && !entry.zero) {
      // A stored hunk longer than twice the largest hunk is refused as damage before its end is
      // taken.
      if (entry.length > chd::kMaxHunkBytes * 2) return Refused(file->Path(), "its map is damaged");
      end = std::max(end, entry.offset + entry.length);
    }
  }
  if (end > file->Size()) {
    return Refused(file->Path(), "the image is cut short: its hunks reach byte " + std::to_string(end) +
                                     ", the file holds " + std::to_string(file->Size()));
  }
  Result<TrackList> tracks = ReadTracks(*file, *header);
  if (!tracks) return tracks.error();
  ChdImage image;
  image.tracks = std::move(tracks->tracks);
  image.data_sha1 = header->raw_sha1;
  // Decode in the frames follows the same rule: only an image with a compressed map has a check
  // value for each hunk.
  image.hunks_checked = header->codecs[0] != 0;
  image.frames = chd::MakeFrames(file, *header, std::move(*map));
  // When this refusal is returned, the frames made above are released with image.
  if (image.tracks.empty() && !tracks->dvd) {
    return Refused(file->Path(), "it lists no CD tracks (it is not an image of a CD)");
  }
  if (tracks->dvd && image.tracks.empty()) {
    // A DVD's image holds its 2048-byte sectors as they are: one track of user data.
    ChdTrack whole;
    whole.number = 1;
    whole.type = "DVD";
    image.tracks.push_back(whole);
  }
  return image;
}

Result<std::unique_ptr<DiscBytes>> OpenChdImage(std::shared_ptr<DiscBytes> file) {
  Result<ChdImage> image = OpenChd(file);
  if (!image) return image.error();
  // OpenChd returns at least one track, so front() exists. A DVD is served whole, with no sector
  // layout.
  if (image->tracks.front().type == "DVD")
    return std::unique_ptr<DiscBytes>(MakeSliceBytes(image->frames, 0, image->frames->Size()));
  const auto data =
      std::find_if(image->tracks.begin(), image->tracks.end(), [](const ChdTrack& t) { return t.type != "AUDIO"; });
  if (data == image->tracks.end()) return Refused(file->Path(), "it holds audio tracks only");
  const std::optional<SectorLayout> layout = LayoutOfTrackType(data->type);
  if (!layout) {
    return Refused(file->Path(), "track " + std::to_string(data->number) + " is " + data->type +
                                     ", which the menu cannot read (it reads MODE1, MODE1_RAW, MODE2_RAW and "
                                     "MODE2_FORM1 tracks)");
  }
  // A stored pregap is skipped: a track of 342 frames with a stored pregap of 150 starts 150
  // frames in and keeps 192. The min keeps count from underflowing.
  const std::uint64_t skip = data->pregap_in_image ? std::min(data->pregap, data->frames) : 0;
  const std::uint64_t first = data->first_frame + skip;
  const std::uint64_t count = data->frames - skip;
  // Only whole frames count, so a partial frame at the end cannot hold a sector.
  const std::uint64_t frames_held = image->frames->Size() / kChdFrameSize;
  if (first + count > frames_held) {
    return Refused(file->Path(), "its track " + std::to_string(data->number) + " lies past the image's end");
  }
  std::shared_ptr<DiscBytes> track = MakeSliceBytes(image->frames, first * kChdFrameSize, count * kChdFrameSize);
  // The slice begins at the track's first sector, so its sectors are counted from 0.
  return MakeSectorBytes(std::move(track), 0, *layout);
}

}  // namespace qob
