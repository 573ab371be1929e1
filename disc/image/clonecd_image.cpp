/*
 * Reads a CloneCD image's track list. ParseCloneCdSheet turns the .ini-like control file into one
 * entry per [Entry N] section and a mode per [TRACK N] section. ReadCloneCdTracks then keeps the
 * track entries (points 1 to 99) and each session's lead-out (point 0xA2), sorts the tracks by
 * disc address and opens the sectors file beside the control file. It places each track in that
 * file by subtracting a running count of the sectors missing between sessions, checking data
 * tracks against their sector headers.
 */
#include "disc/image/clonecd_image.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bytes/whole_file.h"
#include "text/text_ops.h"

namespace qob {
namespace {

// Caps on the control file's size and its entry count, so an oversized file is refused before it
// is read whole or parsed without end.
constexpr std::uint64_t kMaxControlFile = 1 << 20;
constexpr std::size_t kMaxEntries = 1024;
constexpr std::uint32_t kImgSector = 2352;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A decimal or 0x-hexadecimal number, as CloneCD writes them; nothing for any other text.
std::optional<std::int64_t> Number(std::string_view text) {
  // strtoll needs a NUL-terminated string, hence the copy; more than 20 characters cannot be a
  // number in range.
  const std::string copy(Trim(text));
  if (copy.empty() || copy.size() > 20) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  // Base 0 lets strtoll take a 0x prefix; it also reads a number with a leading zero as octal.
  const long long value = std::strtoll(copy.c_str(), &end, 0);
  if (errno != 0 || end == copy.c_str() || *end != '\0') return std::nullopt;
  // The ±2^40 bound keeps later sums from overflowing: 2^40 minutes × 60 × 75 is about 4.9e15, far
  // below the int64 limit.
  if (value < -(std::int64_t{1} << 40) || value > (std::int64_t{1} << 40)) return std::nullopt;
  return value;
}

}  // namespace

bool StartsAsCloneCd(std::span<const char> head) {
  constexpr std::string_view kMark = "[CloneCD]";
  return head.size() >= kMark.size() && std::memcmp(head.data(), kMark.data(), kMark.size()) == 0;
}

Result<CloneCdSheet> ParseCloneCdSheet(std::string_view text, const std::filesystem::path& ccd) {
  CloneCdSheet sheet;
  enum class Section { kOther, kEntry, kTrack } section = Section::kOther;
  int track = 0;
  // An entry's minute, second and frame, for one written without PLBA.
  std::int64_t minute = 0, second = 0, frame = 0;
  bool has_lba = false;
  // Runs when a section ends, so PLBA counts wherever it appears among the entry's lines; PMin 0,
  // PSec 2, PFrame 0 gives (0×60+2)×75+0−150 = 0.
  const auto finish_entry = [&] {
    if (section == Section::kEntry && !has_lba)
      sheet.entries.back().address = (minute * 60 + second) * 75 + frame - 150;
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      finish_entry();
      // The text between '[' and ']', or the rest of the line when no ']' follows: "[Entry 3]"
      // gives "entry 3".
      const std::string name = AsciiLowercase(
          Trim(line.substr(1, line.find(']') == std::string_view::npos ? std::string_view::npos : line.find(']') - 1)));
      section = Section::kOther;
      if (name.starts_with("entry")) {
        if (sheet.entries.size() >= kMaxEntries) {
          return Error{"cannot read the CloneCD control file", ccd,
                       "more than " + std::to_string(kMaxEntries) + " entries"};
        }
        section = Section::kEntry;
        sheet.entries.emplace_back();
        minute = second = frame = 0;
        has_lba = false;
      } else if (name.starts_with("track")) {
        // "track 2" leaves " 2", which Number trims to 2.
        const std::optional<std::int64_t> number = Number(name.substr(5));
        if (!number || *number < 1 || *number > 99) {
          return Error{"cannot read the CloneCD control file", ccd, "bad section [" + std::string(line.substr(1))};
        }
        section = Section::kTrack;
        track = static_cast<int>(*number);
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    // Lines without '=' and keys outside entry and track sections are passed over.
    if (equals == std::string_view::npos || section == Section::kOther) continue;
    const std::string key = AsciiLowercase(Trim(line.substr(0, equals)));
    const std::optional<std::int64_t> value = Number(line.substr(equals + 1));
    if (!value) {
      // Only these keys must hold numbers; an unreadable value of any other key is skipped.
      if (key == "mode" || key == "point" || key == "session" || key == "plba" || key == "control") {
        return Error{"cannot read the CloneCD control file", ccd, "bad value in \"" + std::string(line) + "\""};
      }
      continue;
    }
    if (section == Section::kTrack) {
      if (key == "mode") sheet.track_modes[track] = static_cast<int>(*value);
      continue;
    }
    CloneCdEntry& entry = sheet.entries.back();
    // Session is clamped to 0..100 and point and control are cut to one byte, so crafted values
    // stay small.
    if (key == "session") entry.session = static_cast<int>(std::clamp<std::int64_t>(*value, 0, 100));
    if (key == "point") entry.point = static_cast<int>(*value & 0xFF);
    if (key == "control") entry.control = static_cast<int>(*value & 0xFF);
    if (key == "plba") {
      entry.address = *value;
      has_lba = true;
    }
    if (key == "pmin") minute = *value;
    if (key == "psec") second = *value;
    if (key == "pframe") frame = *value;
  }
  finish_entry();
  return sheet;
}

Result<std::vector<ImageTrack>> ReadCloneCdTracks(const std::filesystem::path& ccd, DiscBytes& file,
                                                  std::string_view img_extension) {
  Result<WholeFile> whole = ReadAll(file, kMaxControlFile);
  if (!whole) return Error{"cannot open", ccd, "not a CloneCD control file (" + whole.error().reason + ")"};
  Result<CloneCdSheet> sheet = ParseCloneCdSheet(std::string_view(whole->bytes.get(), whole->size), ccd);
  if (!sheet) return sheet.error();
  std::vector<CloneCdEntry> points;
  std::map<int, std::int64_t> lead_outs;  // session -> its lead-out's address
  for (const CloneCdEntry& entry : sheet->entries) {
    // Only the tracks and the lead-outs are used; other points (0xA0, 0xA1 and so on) are dropped.
    if (entry.point >= 1 && entry.point <= 99) points.push_back(entry);
    if (entry.point == 0xA2) lead_outs[entry.session] = entry.address;
  }
  if (points.empty()) return Error{"cannot open", ccd, "its table of contents lists no track"};
  std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.address < b.address; });

  Result<std::unique_ptr<DiscBytes>> img = OpenFileBeside(ccd, ccd.stem().string() + std::string(img_extension));
  if (!img) return img.error();
  std::shared_ptr<DiscBytes> sectors = std::move(*img);

  // The sectors file holds the sessions one after the other, without what lies between them on the disc (the lead-out,
  // the next lead-in): a track's place in the file is its address less those gaps. Whether the pregap of a session's
  // first track is kept varies with the writer; the sector headers tell.
  std::vector<ImageTrack> tracks;
  // Sectors that lie between sessions on the disc but not in the sectors file, summed so far.
  std::int64_t skipped = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const CloneCdEntry& point = points[i];
    if (i > 0 && point.session != points[i - 1].session) {
      const auto out = lead_outs.find(points[i - 1].session);
      // A new session skips from the last session's lead-out to its first track: lead-out 20000,
      // track at 31400 adds 11400.
      if (out != lead_outs.end() && point.address > out->second) skipped += point.address - out->second;
    }
    ImageTrack track;
    track.session = point.session;
    track.number = point.point;
    const auto mode = sheet->track_modes.find(point.point);
    // Without a [TRACK N] mode, control bit 0x04 clear means audio.
    track.audio = mode != sheet->track_modes.end() ? mode->second == 0 : (point.control & 0x04) == 0;
    track.mode = track.audio ? "AUDIO" : "MODE" + std::to_string(mode != sheet->track_modes.end() ? mode->second : 1);
    track.file = sectors;
    track.address = point.address;
    std::int64_t place = point.address - skipped;
    if (!track.audio) {
      // Tries the place as computed, then with a 150-sector pregap missing or kept, taking the
      // first whose sector header holds the track's address. The shift is folded into skipped so
      // later tracks reuse it: skipped 11400 and a match at shift −150 leave skipped at 11550.
      for (std::int64_t shift : {std::int64_t{0}, std::int64_t{-150}, std::int64_t{150}}) {
        const std::int64_t candidate = point.address - skipped + shift;
        if (candidate < 0) continue;
        if (RawSectorAddress(*sectors, static_cast<std::uint64_t>(candidate) * kImgSector) == point.address) {
          place = candidate;
          skipped -= shift;
          break;
        }
      }
    }
    // Audio tracks and unmatched data tracks keep the computed place, which may be negative.
    if (place < 0) return Error{"cannot open", ccd, "track " + std::to_string(point.point) + " lies before the disc"};
    track.offset = static_cast<std::uint64_t>(place) * kImgSector;
    std::optional<std::int64_t> next;
    // A track ends where the next one in its session begins, else at its session's lead-out; its
    // length stays unset when neither is known or the end lies before it.
    if (i + 1 < points.size() && points[i + 1].session == point.session) next = points[i + 1].address;
    if (!next) {
      if (auto out = lead_outs.find(point.session); out != lead_outs.end()) next = out->second;
    }
    if (next && *next >= point.address) track.sectors = static_cast<std::uint64_t>(*next - point.address);
    if (!track.audio) track.layout = LayoutOfSectors(*sectors, track.offset, kImgSector);
    tracks.push_back(std::move(track));
  }
  return tracks;
}

}  // namespace qob
