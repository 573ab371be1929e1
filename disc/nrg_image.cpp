#include "disc/nrg_image.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace qob {
namespace {

// The largest chunk read: the descriptions of 99 tracks take a few kilobytes.
constexpr std::uint64_t kMaxChunk = 1 << 20;
constexpr int kMaxChunks = 4096;

std::uint64_t Be(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

int FromBcd(unsigned char value) {
  return (value >> 4) * 10 + (value & 0x0F);
}

struct Footer {
  std::uint64_t first_chunk = 0;
  std::uint64_t chain_end = 0;  // where the footer begins
  bool version2 = false;
};

std::optional<Footer> ReadFooter(DiscBytes& file) {
  const std::uint64_t size = file.Size();
  std::array<char, 12> tail{};
  if (size >= 12 && !ReadExactly(file, size - 12, tail) && std::memcmp(tail.data(), "NER5", 4) == 0) {
    return Footer{Be({tail.data(), tail.size()}, 4, 8), size - 12, true};
  }
  if (size >= 8 && !ReadExactly(file, size - 8, std::span(tail.data(), 8)) &&
      std::memcmp(tail.data(), "NERO", 4) == 0) {
    return Footer{Be({tail.data(), 8}, 4, 4), size - 8, false};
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

}  // namespace

bool LooksLikeNrg(DiscBytes& file) {
  return ReadFooter(file).has_value();
}

Result<std::vector<ImageTrack>> ReadNrgTracks(const std::filesystem::path& image, std::shared_ptr<DiscBytes> file) {
  const std::optional<Footer> footer = ReadFooter(*file);
  if (!footer) return Error{"cannot open", image, "no Nero footer"};
  const auto past_end = [&](const std::string& what) {
    return Error{"cannot open", image,
                 "its chunk chain points past its end (" + what + "; the chain must end by byte " +
                     std::to_string(footer->chain_end) + ")"};
  };
  std::map<int, std::int64_t> index1;  // track -> its disc address, from the cue sheet
  struct Described {
    ImageTrack track;
    unsigned code = 0;
  };
  std::vector<Described> described;
  std::vector<std::uint64_t> session_sizes;  // tracks in each session

  std::uint64_t at = footer->first_chunk;
  for (int chunks = 0;; ++chunks) {
    if (chunks >= kMaxChunks) return Error{"cannot open", image, "its chunk chain is longer than any Nero writes"};
    if (at == footer->chain_end) break;  // a chain without END! that stops at the footer
    if (at > footer->chain_end || footer->chain_end - at < 8) {
      return past_end("a chunk at byte " + std::to_string(at));
    }
    std::array<char, 8> head{};
    if (auto failure = ReadExactly(*file, at, head)) return *failure;
    const std::string id(head.data(), 4);
    const std::uint64_t size = Be({head.data(), head.size()}, 4, 4);
    if (id == "END!") break;
    if (size > footer->chain_end - at - 8) {
      return past_end("chunk " + id + " at byte " + std::to_string(at) + " claims " + std::to_string(size) + " bytes");
    }
    const bool wanted =
        id == "CUEX" || id == "CUES" || id == "DAOX" || id == "DAOI" || id == "ETN2" || id == "ETNF" || id == "SINF";
    if (wanted && size > kMaxChunk) {
      return Error{"cannot open", image, "its " + id + " chunk claims " + std::to_string(size) + " bytes"};
    }
    std::string body;
    if (wanted) {
      body.resize(static_cast<std::size_t>(size));
      if (auto failure = ReadExactly(*file, at + 8, body)) return *failure;
    }
    if (id == "CUEX" || id == "CUES") {
      for (std::size_t i = 0; i + 8 <= body.size(); i += 8) {
        const auto track_code = static_cast<unsigned char>(body[i + 1]);
        if (static_cast<unsigned char>(body[i + 2]) != 1 || track_code == 0 || track_code == 0xAA) continue;
        std::int64_t address = 0;
        if (id == "CUEX") {
          address = static_cast<std::int32_t>(static_cast<std::uint32_t>(Be(body, i + 4, 4)));
        } else {
          const auto byte = [&](std::size_t k) { return std::int64_t{static_cast<unsigned char>(body[i + k])}; };
          address = (byte(5) * 60 + byte(6)) * 75 + byte(7) - 150;
        }
        index1[FromBcd(track_code)] = address;
      }
    } else if (id == "DAOX" || id == "DAOI") {
      // A header of 22 bytes (its size again, the catalog number, the kind of disc, the first and last tracks),
      // then each track: ISRC, sector size, mode, and where its pregap, its INDEX 01 and its end lie in the file.
      const std::size_t width = id == "DAOX" ? 8 : 4;
      const std::size_t entry = 18 + 3 * width;
      if (body.size() < 22) return Error{"cannot open", image, "its " + id + " chunk is cut short"};
      const int first = static_cast<unsigned char>(body[20]);
      for (std::size_t i = 22, n = 0; i + entry <= body.size() && n < 99; i += entry, ++n) {
        Described track;
        const auto sector_size = static_cast<std::uint32_t>(Be(body, i + 12, 2));
        track.code = static_cast<unsigned char>(body[i + 14]);
        const std::uint64_t start = Be(body, i + 18 + width, width);
        const std::uint64_t end = Be(body, i + 18 + 2 * width, width);
        track.track.number = first + static_cast<int>(n);
        track.track.audio = ModeOf(track.code).audio;
        track.track.mode = ModeName(track.code, sector_size);
        track.track.offset = start;
        if (sector_size != 0 && end >= start) track.track.sectors = (end - start) / sector_size;
        if (!track.track.audio && sector_size != 0) track.track.layout = LayoutOfSectors(*file, start, sector_size);
        described.push_back(std::move(track));
      }
    } else if (id == "ETN2" || id == "ETNF") {
      // Each track: where it lies in the file and its length in bytes, its mode and its disc address.
      const std::size_t width = id == "ETN2" ? 8 : 4;
      const std::size_t entry = id == "ETN2" ? 32 : 20;
      for (std::size_t i = 0; i + entry <= body.size() && described.size() < 99; i += entry) {
        Described track;
        const std::uint64_t start = Be(body, i, width);
        const std::uint64_t length = Be(body, i + width, width);
        track.code = static_cast<unsigned>(Be(body, i + 2 * width, 4) & 0xFF);
        const NeroMode mode = ModeOf(track.code);
        track.track.number = static_cast<int>(described.size()) + 1;
        track.track.audio = mode.audio;
        track.track.mode = ModeName(track.code, mode.sector_size);
        track.track.offset = start;
        track.track.address = static_cast<std::int32_t>(static_cast<std::uint32_t>(Be(body, i + 2 * width + 4, 4)));
        if (mode.sector_size != 0) {
          track.track.sectors = length / mode.sector_size;
          if (!mode.audio) track.track.layout = LayoutOfSectors(*file, start, mode.sector_size);
        }
        described.push_back(std::move(track));
      }
    } else if (id == "SINF" && body.size() >= 4) {
      session_sizes.push_back(Be(body, 0, 4));
    }
    at += 8 + size;
  }
  if (described.empty()) return Error{"cannot open", image, "its chunks describe no track"};
  std::vector<ImageTrack> tracks;
  std::size_t session = 0;
  std::uint64_t left = session_sizes.empty() ? described.size() : session_sizes[0];
  for (Described& track : described) {
    while (left == 0 && session + 1 < session_sizes.size()) left = session_sizes[++session];
    if (left > 0) --left;
    track.track.session = static_cast<int>(session) + 1;
    track.track.file = file;
    if (auto it = index1.find(track.track.number); it != index1.end() && !track.track.address) {
      track.track.address = it->second;
    }
    tracks.push_back(std::move(track.track));
  }
  return tracks;
}

}  // namespace qob
