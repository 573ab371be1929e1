#include "disc/image/nrg_image.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "bytes/byte_order.h"

namespace qob {
namespace {

// The largest chunk read: the descriptions of 99 tracks take a few kilobytes.
constexpr std::uint64_t kMaxChunk = 1 << 20;
constexpr int kMaxChunks = 4096;

struct Footer {
  std::uint64_t first_chunk = 0;
  std::uint64_t chain_end = 0;  // where the footer begins
  bool version2 = false;
};

std::optional<Footer> ReadFooter(DiscBytes& file) {
  const std::uint64_t size = file.Size();
  std::array<char, 12> tail{};
  if (size >= 12 && !ReadExactly(file, size - 12, tail) && std::memcmp(tail.data(), "NER5", 4) == 0) {
    return Footer{BigEndian(tail.data() + 4, 8), size - 12, true};
  }
  if (size >= 8 && !ReadExactly(file, size - 8, std::span(tail.data(), 8)) &&
      std::memcmp(tail.data(), "NERO", 4) == 0) {
    return Footer{BigEndian(tail.data() + 4, 4), size - 8, false};
  }
  return std::nullopt;
}

// What the mode byte of a track's description says: its sectors' size, and whether it is music.
struct NeroMode {
  std::uint32_t sector_size = 0;
  bool audio = false;
};

NeroMode ModeOf(unsigned code) {
  switch (code) {
    case 0x00:
    case 0x02:
      return {2048, false};
    case 0x03:
      return {2336, false};
    case 0x05:
    case 0x06:
      return {2352, false};
    case 0x07:
      return {2352, true};
    case 0x0F:
    case 0x11:
      return {2448, false};
    case 0x10:
      return {2448, true};
    default:
      return {0, false};
  }
}

std::string ModeName(unsigned code, std::uint32_t sector_size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "Nero mode 0x";
  name += kHex[(code >> 4) & 0x0F];
  name += kHex[code & 0x0F];
  return name + " (" + std::to_string(sector_size) + "-byte sectors)";
}

// What the chunks of the chain describe, taken chunk by chunk.
class NrgDescription {
 public:
  explicit NrgDescription(std::shared_ptr<DiscBytes> file) : file_(std::move(file)) {}

  // The chunks that describe the disc; the others are passed over unread.
  static bool Wanted(const std::string& id) {
    return id == "CUEX" || id == "CUES" || id == "DAOX" || id == "DAOI" || id == "ETN2" || id == "ETNF" || id == "SINF";
  }

  // Takes one wanted chunk; the reason when it is cut short.
  std::optional<std::string> Take(const std::string& id, const std::string& body) {
    if (id == "CUEX" || id == "CUES") TakeCueSheet(id == "CUEX", body);
    if (id == "DAOX" || id == "DAOI") {
      if (body.size() < 22) return "its " + id + " chunk is cut short";
      TakeDiscAtOnce(id == "DAOX" ? 8 : 4, body);
    }
    if (id == "ETN2" || id == "ETNF") TakeTrackAtOnce(id == "ETN2", body);
    if (id == "SINF" && body.size() >= 4) session_sizes_.push_back(BigEndian(body.data(), 4));
    return std::nullopt;
  }

  // The tracks described, in their sessions, with the cue sheet's addresses where their own descriptions give none.
  std::vector<ImageTrack> Tracks() {
    std::vector<ImageTrack> tracks;
    std::size_t session = 0;
    std::uint64_t left = session_sizes_.empty() ? described_.size() : session_sizes_[0];
    for (ImageTrack& track : described_) {
      while (left == 0 && session + 1 < session_sizes_.size()) left = session_sizes_[++session];
      if (left > 0) --left;
      track.session = static_cast<int>(session) + 1;
      track.file = file_;
      if (auto it = index1_.find(track.number); it != index1_.end() && !track.address) track.address = it->second;
      tracks.push_back(std::move(track));
    }
    return tracks;
  }

  bool Empty() const { return described_.empty(); }

 private:
  // Each entry: its track (BCD) and index, and the address of that index, a sector number (CUEX) or a minute,
  // second and frame (CUES).
  void TakeCueSheet(bool numbered, const std::string& body) {
    for (std::size_t i = 0; i + 8 <= body.size(); i += 8) {
      const auto track_code = static_cast<unsigned char>(body[i + 1]);
      if (static_cast<unsigned char>(body[i + 2]) != 1 || track_code == 0 || track_code == 0xAA) continue;
      std::int64_t address = 0;
      if (numbered) {
        address = static_cast<std::int32_t>(static_cast<std::uint32_t>(BigEndian(body.data() + i + 4, 4)));
      } else {
        const auto byte = [&](std::size_t k) { return std::int64_t{static_cast<unsigned char>(body[i + k])}; };
        address = (byte(5) * 60 + byte(6)) * 75 + byte(7) - 150;
      }
      index1_[FromBcd(track_code)] = address;
    }
  }

  // A header of 22 bytes (its size again, the catalog number, the kind of disc, the first and last tracks), then
  // each track: ISRC, sector size, mode, and where its pregap, its INDEX 01 and its end lie in the file.
  void TakeDiscAtOnce(std::size_t width, const std::string& body) {
    const std::size_t entry = 18 + 3 * width;
    const int first = static_cast<unsigned char>(body[20]);
    for (std::size_t i = 22, n = 0; i + entry <= body.size() && n < 99; i += entry, ++n) {
      ImageTrack track;
      const auto sector_size = static_cast<std::uint32_t>(BigEndian(body.data() + i + 12, 2));
      const unsigned code = static_cast<unsigned char>(body[i + 14]);
      const std::uint64_t start = BigEndian(body.data() + i + 18 + width, width);
      const std::uint64_t end = BigEndian(body.data() + i + 18 + 2 * width, width);
      track.number = first + static_cast<int>(n);
      track.audio = ModeOf(code).audio;
      track.mode = ModeName(code, sector_size);
      track.offset = start;
      if (sector_size != 0 && end >= start) track.sectors = (end - start) / sector_size;
      if (!track.audio && sector_size != 0) track.layout = LayoutOfSectors(*file_, start, sector_size);
      described_.push_back(std::move(track));
    }
  }

  // Each track: where it lies in the file and its length in bytes, its mode and its disc address.
  void TakeTrackAtOnce(bool wide, const std::string& body) {
    const std::size_t width = wide ? 8 : 4;
    const std::size_t entry = wide ? 32 : 20;
    for (std::size_t i = 0; i + entry <= body.size() && described_.size() < 99; i += entry) {
      ImageTrack track;
      const std::uint64_t start = BigEndian(body.data() + i, width);
      const std::uint64_t length = BigEndian(body.data() + i + width, width);
      const auto code = static_cast<unsigned>(BigEndian(body.data() + i + 2 * width, 4) & 0xFF);
      const NeroMode mode = ModeOf(code);
      track.number = static_cast<int>(described_.size()) + 1;
      track.audio = mode.audio;
      track.mode = ModeName(code, mode.sector_size);
      track.offset = start;
      track.address =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(BigEndian(body.data() + i + 2 * width + 4, 4)));
      if (mode.sector_size != 0) {
        track.sectors = length / mode.sector_size;
        if (!mode.audio) track.layout = LayoutOfSectors(*file_, start, mode.sector_size);
      }
      described_.push_back(std::move(track));
    }
  }

  std::shared_ptr<DiscBytes> file_;
  std::map<int, std::int64_t> index1_;  // track -> its disc address, from the cue sheet
  std::vector<ImageTrack> described_;
  std::vector<std::uint64_t> session_sizes_;  // tracks in each session
};

// Walks the chunk chain from the footer's first chunk to END! (or the footer), giving each wanted chunk to
// description.
std::optional<Error> WalkChunks(DiscBytes& file, const Footer& footer, const std::filesystem::path& image,
                                NrgDescription& description) {
  const auto past_end = [&](const std::string& what) {
    return Error{"cannot open", image,
                 "its chunk chain points past its end (" + what + "; the chain must end by byte " +
                     std::to_string(footer.chain_end) + ")"};
  };
  std::uint64_t at = footer.first_chunk;
  for (int chunks = 0;; ++chunks) {
    if (chunks >= kMaxChunks) return Error{"cannot open", image, "its chunk chain is longer than any Nero writes"};
    if (at == footer.chain_end) return std::nullopt;  // a chain without END! that stops at the footer
    if (at > footer.chain_end || footer.chain_end - at < 8) return past_end("a chunk at byte " + std::to_string(at));
    std::array<char, 8> head{};
    if (auto failure = ReadExactly(file, at, head)) return *failure;
    const std::string id(head.data(), 4);
    const std::uint64_t size = BigEndian(head.data() + 4, 4);
    if (id == "END!") return std::nullopt;
    if (size > footer.chain_end - at - 8) {
      return past_end("chunk " + id + " at byte " + std::to_string(at) + " claims " + std::to_string(size) + " bytes");
    }
    if (NrgDescription::Wanted(id)) {
      if (size > kMaxChunk) {
        return Error{"cannot open", image, "its " + id + " chunk claims " + std::to_string(size) + " bytes"};
      }
      std::string body(static_cast<std::size_t>(size), '\0');
      if (auto failure = ReadExactly(file, at + 8, body)) return *failure;
      if (std::optional<std::string> cut = description.Take(id, body)) return Error{"cannot open", image, *cut};
    }
    at += 8 + size;
  }
}

}  // namespace

bool LooksLikeNrg(DiscBytes& file) {
  return ReadFooter(file).has_value();
}

Result<std::vector<ImageTrack>> ReadNrgTracks(const std::filesystem::path& image, std::shared_ptr<DiscBytes> file) {
  const std::optional<Footer> footer = ReadFooter(*file);
  if (!footer) return Error{"cannot open", image, "no Nero footer"};
  NrgDescription description(file);
  if (std::optional<Error> failure = WalkChunks(*file, *footer, image, description)) return *failure;
  if (description.Empty()) return Error{"cannot open", image, "its chunks describe no track"};
  return description.Tracks();
}

}  // namespace qob
