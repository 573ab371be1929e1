/*
 * Reads an Alcohol descriptor whole and turns its track blocks into image tracks, checking every
 * offset it holds against its size before reading there. ParseMds goes from the header's session
 * table to each session's run of 80-byte track blocks, and from each block to its optional extra
 * block and file-name table, keeping points 1 to 99 only. ReadMdsTracks then opens each data file
 * beside the descriptor once, shares it among the tracks that name it, and works out each data
 * track's sector layout; audio tracks get no file.
 */
#include "disc/image/mds_image.h"

#include <cstring>
#include <map>

#include "bytes/byte_order.h"
#include "bytes/whole_file.h"

namespace qob {
namespace {

constexpr std::string_view kSignature = "MEDIA DESCRIPTOR";
// 4 MiB: the most ReadAll takes of a descriptor before giving up.
constexpr std::uint64_t kMaxDescriptor = 4 << 20;
constexpr std::size_t kHeaderSize = 0x58;
constexpr std::size_t kSessionSize = 24;
constexpr std::size_t kTrackSize = 80;
constexpr std::size_t kMaxSessions = 99;

}  // namespace

bool LooksLikeMds(std::span<const char> head) {
  return head.size() >= kSignature.size() && std::memcmp(head.data(), kSignature.data(), kSignature.size()) == 0;
}

Result<std::vector<MdsTrack>> ParseMds(std::string_view bytes, const std::filesystem::path& mds) {
  const auto bad = [&](const std::string& reason) { return Error{"cannot read the Alcohol descriptor", mds, reason}; };
  // Whether [at, at + length) lies inside the descriptor.
  const auto inside = [&](std::uint64_t at, std::uint64_t length) {
    // Testing at first and then comparing length with the room left cannot wrap, as at + length
    // could for a crafted offset near 2^64.
    return at <= bytes.size() && length <= bytes.size() - at;
  };
  if (!LooksLikeMds({bytes.data(), bytes.size()}) || !inside(0, kHeaderSize)) {
    return bad("it is cut short before the end of its header");
  }
  // Both fields lie inside the 0x58-byte header checked just above.
  const std::uint64_t session_count = LittleEndian(bytes.data() + 0x14, 2);
  const std::uint64_t sessions_at = LittleEndian(bytes.data() + 0x50, 4);
  if (session_count == 0 || session_count > kMaxSessions) {
    return bad("it claims " + std::to_string(session_count) + " sessions");
  }
  // session_count is at most 99 here, so the product is at most 2376 and cannot overflow.
  if (!inside(sessions_at, session_count * kSessionSize)) {
    return bad("its sessions lie past its end (" + std::to_string(bytes.size()) + " bytes)");
  }
  std::vector<MdsTrack> tracks;
  for (std::uint64_t s = 0; s < session_count; ++s) {
    const std::size_t session = static_cast<std::size_t>(sessions_at + s * kSessionSize);
    const int number = static_cast<int>(LittleEndian(bytes.data() + session + 8, 2));
    // One byte, so at most 255 blocks of 80 bytes, 20400 bytes in all.
    const std::uint64_t blocks = LittleEndian(bytes.data() + session + 10, 1);
    const std::uint64_t blocks_at = LittleEndian(bytes.data() + session + 20, 4);
    if (!inside(blocks_at, blocks * kTrackSize)) {
      return bad("the tracks of session " + std::to_string(number) + " lie past its end (" +
                 std::to_string(bytes.size()) + " bytes)");
    }
    for (std::uint64_t b = 0; b < blocks; ++b) {
      const std::size_t block = static_cast<std::size_t>(blocks_at + b * kTrackSize);
      MdsTrack track;
      track.session = number;
      track.mode = static_cast<unsigned char>(bytes[block]);
      track.point = static_cast<unsigned char>(bytes[block + 4]);
      // Session marks (0xA0 to 0xA2) and any other point are dropped before their offsets are
      // read, so a mark with odd fields never fails the parse.
      if (track.point < 1 || track.point > 99) continue;
      const std::uint64_t extra_at = LittleEndian(bytes.data() + block + 0x0C, 4);
      track.sector_size = static_cast<std::uint32_t>(LittleEndian(bytes.data() + block + 0x10, 2));
      // Read as unsigned, then taken as signed, so an address before the disc's start comes out
      // negative: 0xFFFFFF6A gives -150.
      track.address =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(LittleEndian(bytes.data() + block + 0x24, 4)));
      track.file_offset = LittleEndian(bytes.data() + block + 0x28, 8);
      const std::uint64_t names = LittleEndian(bytes.data() + block + 0x30, 4);
      const std::uint64_t names_at = LittleEndian(bytes.data() + block + 0x34, 4);
      // The extra block: the pregap's length and the track's, in sectors.
      if (extra_at != 0) {
        if (!inside(extra_at, 8)) return bad("track " + std::to_string(track.point) + "'s length lies past its end");
        // The extra block holds the pregap's length and then the track's; inside(extra_at, 8)
        // covers both, and only the second is kept.
        track.sectors = LittleEndian(bytes.data() + static_cast<std::size_t>(extra_at) + 4, 4);
      }
      if (names > 0) {
        if (!inside(names_at, 16))
          return bad("track " + std::to_string(track.point) + "'s file name lies past its end");
        // A 16-byte entry of the name table: the name's offset, then a byte that is nonzero for a
        // two-byte name.
        const std::uint64_t name_at = LittleEndian(bytes.data() + static_cast<std::size_t>(names_at), 4);
        const bool wide = bytes[static_cast<std::size_t>(names_at) + 4] != 0;
        // Only the name's start is checked; the loop stops at the descriptor's end, so a name cut
        // off there is kept as far as it goes.
        if (!inside(name_at, 0)) return bad("track " + std::to_string(track.point) + "'s file name lies past its end");
        // For a wide name only the first byte of each two-byte unit is kept, and a zero there ends
        // the name.
        for (std::size_t i = static_cast<std::size_t>(name_at); i < bytes.size(); i += wide ? 2 : 1) {
          if (bytes[i] == '\0') break;
          // A wide name is UTF-16; the names Alcohol writes are ASCII, and others cannot be found beside it anyway.
          track.file_name.push_back(bytes[i]);
          if (track.file_name.size() > 4096) return bad("a file name without an end");
        }
      }
      tracks.push_back(std::move(track));
    }
  }
  // A descriptor holding session marks alone lands here.
  if (tracks.empty()) return bad("it lists no track");
  return tracks;
}

Result<std::vector<ImageTrack>> ReadMdsTracks(const std::filesystem::path& mds, DiscBytes& file,
                                              std::string_view mdf_extension) {
  Result<WholeFile> whole = ReadAll(file, kMaxDescriptor);
  if (!whole) return Error{"cannot open", mds, "not an Alcohol descriptor (" + whole.error().reason + ")"};
  Result<std::vector<MdsTrack>> blocks = ParseMds(std::string_view(whole->bytes.get(), whole->size), mds);
  if (!blocks) return blocks.error();
  std::map<std::string, std::shared_ptr<DiscBytes>> files;
  std::vector<ImageTrack> tracks;
  for (const MdsTrack& block : *blocks) {
    ImageTrack track;
    track.session = block.session;
    track.number = block.point;
    // The low nibble of the mode: 0xA9 gives 9, audio; 0xAA names "Alcohol mode 10 (2352-byte
    // sectors)".
    track.audio = (block.mode & 0x0F) == 0x09;
    track.mode = track.audio ? "AUDIO"
                             : "Alcohol mode " + std::to_string(block.mode & 0x0F) + " (" +
                                   std::to_string(block.sector_size) + "-byte sectors)";
    track.offset = block.file_offset;
    track.sectors = block.sectors;
    track.address = block.address;
    if (!track.audio) {
      // "*" and the data extension: the data file has the descriptor's own name.
      std::string named = block.file_name.empty() ? "*" + std::string(mdf_extension) : block.file_name;
      // For descriptor game.mds, an empty name with mdf_extension ".mdf" and a name "*.mdf" both
      // become game.mdf.
      if (named.starts_with("*")) named = mds.stem().string() + named.substr(1);
      // Each data file is opened once and shared; one that cannot be opened fails the whole read.
      auto it = files.find(named);
      if (it == files.end()) {
        Result<std::unique_ptr<DiscBytes>> opened = OpenFileBeside(mds, named);
        if (!opened) return opened.error();
        it = files.emplace(named, std::shared_ptr<DiscBytes>(std::move(*opened))).first;
      }
      track.file = it->second;
      track.layout = LayoutOfSectors(*track.file, track.offset, block.sector_size);
    }
    tracks.push_back(std::move(track));
  }
  return tracks;
}

}  // namespace qob
