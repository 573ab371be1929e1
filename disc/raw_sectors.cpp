#include "disc/raw_sectors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <system_error>

#include "disc/image_tracks.h"

namespace qob {
namespace {

constexpr std::uint32_t kRawSectorSize = 2352;
constexpr std::array<unsigned char, 12> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

class SectorSource final : public DiscBytes {
 public:
  SectorSource(std::shared_ptr<DiscBytes> raw, std::uint64_t start, SectorLayout layout)
      : raw_(std::move(raw)), start_(start), layout_(layout) {
    const std::uint64_t raw_size = raw_->Size();
    sectors_ = raw_size > start_ ? (raw_size - start_) / layout_.sector_size : 0;
  }

  std::uint64_t Size() const override { return sectors_ * kUserDataSize; }
  const std::filesystem::path& Path() const override { return raw_->Path(); }

  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    const std::uint64_t size = Size();
    if (offset >= size) return std::size_t{0};
    const std::size_t total = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    std::vector<char> chunk;  // per call, so that threads may read at once
    std::size_t done = 0;
    while (done < total) {
      const std::uint64_t position = offset + done;
      const std::uint64_t first = position / kUserDataSize;
      const std::uint64_t last = (offset + total - 1) / kUserDataSize;
      // Whole runs of sectors in one read: a read per sector would cost a system call every 2 KiB.
      const std::uint64_t count = std::min<std::uint64_t>(last - first + 1, kChunkSectors);
      chunk.resize(static_cast<std::size_t>(count * layout_.sector_size));
      if (auto failure = ReadExactly(*raw_, start_ + first * layout_.sector_size, chunk)) return *failure;
      for (std::uint64_t s = 0; s < count && done < total; ++s) {
        const std::uint64_t within = (offset + done) % kUserDataSize;
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(kUserDataSize - within, total - done));
        std::memcpy(buffer.data() + done, chunk.data() + s * layout_.sector_size + layout_.data_offset + within, piece);
        done += piece;
      }
    }
    return total;
  }

 private:
  static constexpr std::uint64_t kChunkSectors = 64;
  std::shared_ptr<DiscBytes> raw_;
  std::uint64_t start_;
  SectorLayout layout_;
  std::uint64_t sectors_ = 0;
};

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Splits a cue line into words; a word in double quotes may hold blanks.
std::vector<std::string> CueWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? line.size() : close;
      word = line.substr(i + 1, end - i - 1);
      i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      word = line.substr(start, i - start);
    }
    words.push_back(std::move(word));
  }
  return words;
}

// "mm:ss:ff" in sectors; nothing for any other text.
std::optional<std::uint64_t> ParseCueTime(std::string_view text) {
  std::uint64_t parts[3] = {0, 0, 0};
  int part = 0;
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (parts[part] > 1'000'000) return std::nullopt;
      parts[part] = parts[part] * 10 + static_cast<std::uint64_t>(c - '0');
      digits = true;
    } else if (c == ':' && digits && part < 2) {
      ++part;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  if (part != 2 || !digits) return std::nullopt;
  return (parts[0] * 60 + parts[1]) * 75 + parts[2];
}

}  // namespace

std::optional<SectorLayout> LayoutOfTrackMode(std::string_view mode) {
  const std::string upper = Upper(mode);
  if (upper == "MODE1/2048") return SectorLayout{kUserDataSize, 0};
  if (upper == "MODE1/2352") return SectorLayout{kRawSectorSize, 16};
  if (upper == "MODE2/2352") return SectorLayout{kRawSectorSize, 24};
  return std::nullopt;
}

std::unique_ptr<DiscBytes> MakeSectorBytes(std::shared_ptr<DiscBytes> raw, std::uint64_t start, SectorLayout layout) {
  return std::make_unique<SectorSource>(std::move(raw), start, layout);
}

bool StartsWithSectorSync(std::span<const char> bytes) {
  return bytes.size() >= kSync.size() && std::memcmp(bytes.data(), kSync.data(), kSync.size()) == 0;
}

Result<std::unique_ptr<DiscBytes>> OpenRawSectors(std::shared_ptr<DiscBytes> raw) {
  std::array<char, 24> head{};
  if (auto failure = ReadExactly(*raw, 0, head)) return *failure;
  if (!StartsWithSectorSync(head)) return Error{"cannot open", raw->Path(), "no raw sector sync pattern"};
  const auto mode = static_cast<unsigned char>(head[15]);
  if (mode == 1) return MakeSectorBytes(std::move(raw), 0, *LayoutOfTrackMode("MODE1/2352"));
  if (mode == 2) {
    // The subheader's submode byte: bit 5 marks form 2, whose 2324 data bytes no file system is read from.
    if ((static_cast<unsigned char>(head[18]) & 0x20) != 0) {
      return Error{"cannot open", raw->Path(), "its first sector is MODE2 form 2, which holds no file system"};
    }
    return MakeSectorBytes(std::move(raw), 0, *LayoutOfTrackMode("MODE2/2352"));
  }
  return Error{"cannot open", raw->Path(), "unknown sector mode " + std::to_string(mode)};
}

Result<std::vector<CueTrack>> ParseCueSheet(std::string_view text, const std::filesystem::path& cue_path) {
  std::vector<CueTrack> tracks;
  std::string file;
  std::string file_type;
  bool any_file = false;
  int session = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string> words = CueWords(text.substr(start, end - start));
    start = end + 1;
    if (words.empty()) continue;
    const std::string keyword = Upper(words[0]);
    if (keyword == "FILE" && words.size() >= 2) {
      file = words[1];
      file_type = words.size() >= 3 ? Upper(words[2]) : "BINARY";
      any_file = true;
    } else if (keyword == "REM" && words.size() >= 3 && Upper(words[1]) == "SESSION") {
      const int number = std::atoi(words[2].substr(0, 3).c_str());
      if (number < session || number > 99) {
        return Error{"cannot read the cue sheet", cue_path, "bad REM SESSION " + words[2]};
      }
      session = number;
    } else if (keyword == "REM" && words.size() >= 3 && Upper(words[1]) == "LEAD-OUT" && !tracks.empty()) {
      std::optional<std::uint64_t> length = ParseCueTime(words[2]);
      if (!length) return Error{"cannot read the cue sheet", cue_path, "bad REM LEAD-OUT time " + words[2]};
      tracks.back().lead_out = *length;
    } else if (keyword == "TRACK" && words.size() >= 3) {
      if (!any_file) return Error{"cannot read the cue sheet", cue_path, "a TRACK comes before any FILE"};
      if (tracks.size() >= 99) return Error{"cannot read the cue sheet", cue_path, "more than 99 tracks"};
      CueTrack track;
      track.number = std::atoi(words[1].substr(0, 3).c_str());
      track.mode = Upper(words[2]);
      track.file = file;
      track.file_type = file_type;
      track.session = session;
      tracks.push_back(std::move(track));
    } else if (keyword == "INDEX" && words.size() >= 3 && !tracks.empty() &&
               std::atoi(words[1].substr(0, 3).c_str()) == 1) {
      std::optional<std::uint64_t> frame = ParseCueTime(words[2]);
      if (!frame) return Error{"cannot read the cue sheet", cue_path, "bad INDEX time " + words[2]};
      tracks.back().index1_frame = *frame;
    }
  }
  if (tracks.empty()) return Error{"cannot read the cue sheet", cue_path, "it lists no TRACK"};
  return tracks;
}

bool CueSheetIsPlain(const std::vector<CueTrack>& tracks) {
  if (tracks.empty() || tracks.front().mode == "AUDIO" || !LayoutOfTrackMode(tracks.front().mode)) return false;
  if (tracks.front().index1_frame != 0) return false;
  return std::all_of(tracks.begin(), tracks.end(),
                     [](const CueTrack& track) { return track.session == 1 && track.file_type == "BINARY"; });
}

Result<std::unique_ptr<DiscBytes>> OpenCueSheet(const std::filesystem::path& cue_path, std::string_view text) {
  Result<std::vector<CueTrack>> tracks = ParseCueSheet(text, cue_path);
  if (!tracks) return tracks.error();
  // The data track read: the first of the last session that holds one.
  const CueTrack* chosen = nullptr;
  for (const CueTrack& track : *tracks) {
    if (track.mode != "AUDIO" && (chosen == nullptr || track.session > chosen->session)) chosen = &track;
  }
  if (chosen == nullptr) return Error{"cannot open", cue_path, "it holds audio tracks only"};
  if (!LayoutOfTrackMode(chosen->mode)) {
    return Error{"cannot open", cue_path,
                 "track " + std::to_string(chosen->number) + " is " + chosen->mode +
                     ", which the menu cannot read (it reads MODE1/2048, MODE1/2352 and MODE2/2352)"};
  }
  // Each data file once; a sheet made on Windows names it in any letter case, and in folders of that machine.
  std::map<std::string, std::shared_ptr<DiscBytes>> files;
  const auto open = [&](const std::string& named) -> Result<std::shared_ptr<DiscBytes>> {
    if (auto it = files.find(named); it != files.end()) return it->second;
    Result<std::unique_ptr<DiscBytes>> file = OpenFileBeside(cue_path, named);
    if (!file) return file.error();
    std::shared_ptr<DiscBytes> shared = std::move(*file);
    files.emplace(named, shared);
    return shared;
  };
  Result<std::shared_ptr<DiscBytes>> chosen_file = open(chosen->file);
  if (!chosen_file) return chosen_file.error();

  // Where each track lies on the disc: the files follow one another, and a new session begins after the lead-out
  // of the one before (90 seconds after the first, 30 after the others, unless the sheet says), the next lead-in
  // (60 seconds) and its first track's pregap (2 seconds). A file of unknown length (WAVE, MP3...) leaves the
  // places after it unknown; the sectors' headers or the file system tell them then.
  constexpr std::uint64_t kLeadIn = 4500;
  constexpr std::uint64_t kPregap = 150;
  std::vector<ImageTrack> image;
  std::optional<std::uint64_t> file_start = 0;  // the disc address of the current file's first sector
  std::optional<std::uint64_t> file_end;        // of the file before, when known
  std::optional<std::uint64_t> lead_out;
  std::uint32_t file_sector_size = 2352;
  std::optional<std::uint64_t> file_size;
  for (std::size_t i = 0; i < tracks->size(); ++i) {
    const CueTrack& track = (*tracks)[i];
    const bool audio = track.mode == "AUDIO";
    const std::optional<SectorLayout> layout = audio ? std::nullopt : LayoutOfTrackMode(track.mode);
    const std::uint32_t sector_size = layout ? layout->sector_size : 2352;
    const bool new_file = i == 0 || track.file != (*tracks)[i - 1].file;
    const bool new_session = i > 0 && track.session != (*tracks)[i - 1].session;
    if (new_file && i > 0) {
      file_start = file_end;
      if (new_session && file_start) {
        const std::uint64_t out = lead_out.value_or((*tracks)[i - 1].session == 1 ? 6750 : 2250);
        const std::uint64_t first = *file_start + out + kLeadIn + kPregap;
        file_start = first >= track.index1_frame ? std::optional(first - track.index1_frame) : std::nullopt;
      }
    }
    lead_out = track.lead_out;
    ImageTrack entry;
    entry.session = track.session;
    entry.number = track.number;
    entry.audio = audio;
    entry.mode = track.mode;
    entry.layout = layout;
    entry.offset = track.index1_frame * sector_size;
    // Address 0 is the first track's INDEX 01: a pregap kept at the start of the first file lies before it.
    if (file_start) {
      entry.address = static_cast<std::int64_t>(*file_start + track.index1_frame) -
                      static_cast<std::int64_t>(tracks->front().index1_frame);
    }
    if (i + 1 < tracks->size() && (*tracks)[i + 1].file == track.file &&
        (*tracks)[i + 1].index1_frame >= track.index1_frame) {
      entry.sectors = (*tracks)[i + 1].index1_frame - track.index1_frame;
    }
    std::shared_ptr<DiscBytes> file;
    if (!audio || track.file_type == "BINARY") {
      Result<std::shared_ptr<DiscBytes>> opened = &track == chosen ? chosen_file : open(track.file);
      if (opened) file = *opened;
    }
    if (!audio) entry.file = file;
    if (new_file) {
      file_sector_size = sector_size;
      file_size.reset();
      if (file && track.file_type == "BINARY") file_size = file->Size();
    }
    // The length of a binary file, in sectors of its first track; of any other, unknown.
    if (i + 1 == tracks->size() || (*tracks)[i + 1].file != track.file) {
      file_end = file_start && file_size ? std::optional(*file_start + *file_size / file_sector_size) : std::nullopt;
    }
    image.push_back(std::move(entry));
  }
  return OpenLastDataSession(image, cue_path);
}

}  // namespace qob
