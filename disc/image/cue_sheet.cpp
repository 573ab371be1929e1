#include "disc/image/cue_sheet.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "disc/image/image_tracks.h"

namespace qob {
namespace {

// What a new session adds before its first track: the lead-out of the one before (90 seconds after the first, 30
// after the others, unless the sheet says), the next lead-in (60 seconds) and its first track's pregap (2 seconds).
constexpr std::uint64_t kFirstLeadOut = 6750;
constexpr std::uint64_t kLaterLeadOut = 2250;
constexpr std::uint64_t kLeadIn = 4500;
constexpr std::uint64_t kPregap = 150;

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

// The sheet's lines read one by one, keeping the FILE and the session in force.
class CueReader {
 public:
  explicit CueReader(const std::filesystem::path& cue_path) : cue_path_(cue_path) {}

  // Takes one line's words; an error for a line the sheet cannot hold.
  std::optional<Error> Take(const std::vector<std::string>& words) {
    const std::string keyword = Upper(words[0]);
    if (keyword == "FILE" && words.size() >= 2) {
      file_ = words[1];
      file_type_ = words.size() >= 3 ? Upper(words[2]) : "BINARY";
      any_file_ = true;
    } else if (keyword == "REM" && words.size() >= 3 && Upper(words[1]) == "SESSION") {
      const int number = std::atoi(words[2].substr(0, 3).c_str());
      if (number < session_ || number > 99) return Bad("bad REM SESSION " + words[2]);
      session_ = number;
    } else if (keyword == "REM" && words.size() >= 3 && Upper(words[1]) == "LEAD-OUT" && !tracks_.empty()) {
      std::optional<std::uint64_t> length = ParseCueTime(words[2]);
      if (!length) return Bad("bad REM LEAD-OUT time " + words[2]);
      tracks_.back().lead_out = *length;
    } else if (keyword == "TRACK" && words.size() >= 3) {
      if (!any_file_) return Bad("a TRACK comes before any FILE");
      if (tracks_.size() >= 99) return Bad("more than 99 tracks");
      tracks_.push_back(CueTrack{std::atoi(words[1].substr(0, 3).c_str()), Upper(words[2]), file_, file_type_, 0,
                                 session_, std::nullopt});
    } else if (keyword == "INDEX" && words.size() >= 3 && !tracks_.empty() &&
               std::atoi(words[1].substr(0, 3).c_str()) == 1) {
      std::optional<std::uint64_t> frame = ParseCueTime(words[2]);
      if (!frame) return Bad("bad INDEX time " + words[2]);
      tracks_.back().index1_frame = *frame;
    }
    return std::nullopt;
  }

  std::vector<CueTrack>& tracks() { return tracks_; }

 private:
  Error Bad(std::string reason) const { return Error{"cannot read the cue sheet", cue_path_, std::move(reason)}; }

  const std::filesystem::path& cue_path_;
  std::vector<CueTrack> tracks_;
  std::string file_;
  std::string file_type_;
  bool any_file_ = false;
  int session_ = 1;
};

// Each data file once; a sheet made on Windows names it in any letter case, and in folders of that machine.
class CueFiles {
 public:
  explicit CueFiles(const std::filesystem::path& cue_path) : cue_path_(cue_path) {}

  Result<std::shared_ptr<DiscBytes>> Open(const std::string& named) {
    if (auto it = files_.find(named); it != files_.end()) return it->second;
    Result<std::unique_ptr<DiscBytes>> file = OpenFileBeside(cue_path_, named);
    if (!file) return file.error();
    std::shared_ptr<DiscBytes> shared = std::move(*file);
    files_.emplace(named, shared);
    return shared;
  }

 private:
  const std::filesystem::path& cue_path_;
  std::map<std::string, std::shared_ptr<DiscBytes>> files_;
};

// Where each track lies on the disc: the files follow one another, and a new session begins after the lead-out of
// the one before, the next lead-in and the pregap. A file of unknown length (WAVE, MP3...) leaves the places after
// it unknown; the sectors' headers or the file system tell them then.
class CuePlaces {
 public:
  explicit CuePlaces(const std::vector<CueTrack>& tracks) : tracks_(tracks) {}

  // Moves on to track i, and to its file when it begins a new one.
  void Enter(std::size_t i) {
    const CueTrack& track = tracks_[i];
    if (i > 0 && track.file != tracks_[i - 1].file) {
      file_start_ = file_end_;
      if (track.session != tracks_[i - 1].session && file_start_) {
        const std::uint64_t out = lead_out_.value_or(tracks_[i - 1].session == 1 ? kFirstLeadOut : kLaterLeadOut);
        const std::uint64_t first = *file_start_ + out + kLeadIn + kPregap;
        file_start_ = first >= track.index1_frame ? std::optional(first - track.index1_frame) : std::nullopt;
      }
    }
    lead_out_ = track.lead_out;
  }

  // Track i's disc address. Address 0 is the first track's INDEX 01: a pregap kept at the start of the first file
  // lies before it.
  std::optional<std::int64_t> Address(std::size_t i) const {
    if (!file_start_) return std::nullopt;
    return static_cast<std::int64_t>(*file_start_ + tracks_[i].index1_frame) -
           static_cast<std::int64_t>(tracks_.front().index1_frame);
  }

  // Leaves track i, whose file (when open) has sectors of sector_size: the length of a binary file, in sectors of
  // its first track, tells where the next file begins; of any other, it is unknown.
  void Leave(std::size_t i, const std::shared_ptr<DiscBytes>& file, std::uint32_t sector_size) {
    const CueTrack& track = tracks_[i];
    if (i == 0 || track.file != tracks_[i - 1].file) {
      file_sector_size_ = sector_size;
      file_size_.reset();
      if (file && track.file_type == "BINARY") file_size_ = file->Size();
    }
    if (i + 1 == tracks_.size() || tracks_[i + 1].file != track.file) {
      file_end_ =
          file_start_ && file_size_ ? std::optional(*file_start_ + *file_size_ / file_sector_size_) : std::nullopt;
    }
  }

 private:
  const std::vector<CueTrack>& tracks_;
  std::optional<std::uint64_t> file_start_ = 0;  // the disc address of the current file's first sector
  std::optional<std::uint64_t> file_end_;        // of the file before, when known
  std::optional<std::uint64_t> lead_out_;
  std::uint32_t file_sector_size_ = kRawSectorSize;
  std::optional<std::uint64_t> file_size_;
};

// Track i as the track model holds it, without its file and disc address.
ImageTrack ModelOf(const std::vector<CueTrack>& tracks, std::size_t i) {
  const CueTrack& track = tracks[i];
  ImageTrack entry;
  entry.session = track.session;
  entry.number = track.number;
  entry.audio = track.mode == "AUDIO";
  entry.mode = track.mode;
  entry.layout = entry.audio ? std::nullopt : LayoutOfTrackMode(track.mode);
  entry.offset = track.index1_frame * (entry.layout ? entry.layout->sector_size : kRawSectorSize);
  if (i + 1 < tracks.size() && tracks[i + 1].file == track.file && tracks[i + 1].index1_frame >= track.index1_frame) {
    entry.sectors = tracks[i + 1].index1_frame - track.index1_frame;
  }
  return entry;
}

// The data track read: the first of the last session that holds one; an error when the menu cannot read it.
Result<const CueTrack*> ChooseDataTrack(const std::vector<CueTrack>& tracks, const std::filesystem::path& cue_path) {
  const CueTrack* chosen = nullptr;
  for (const CueTrack& track : tracks) {
    if (track.mode != "AUDIO" && (chosen == nullptr || track.session > chosen->session)) chosen = &track;
  }
  if (chosen == nullptr) return Error{"cannot open", cue_path, "it holds audio tracks only"};
  if (!LayoutOfTrackMode(chosen->mode)) {
    return Error{"cannot open", cue_path,
                 "track " + std::to_string(chosen->number) + " is " + chosen->mode +
                     ", which the menu cannot read (it reads MODE1/2048, MODE1/2352 and MODE2/2352)"};
  }
  return chosen;
}

}  // namespace

bool LooksLikeCueSheet(std::span<const char> head) {
  std::size_t i = 0;
  if (head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0xEF) i = 3;  // a UTF-8 byte order mark
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  std::string word;
  while (i < head.size() && std::isalpha(static_cast<unsigned char>(head[i])) && word.size() < 16) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(head[i++])));
  }
  return word == "FILE" || word == "REM" || word == "CATALOG" || word == "TITLE" || word == "PERFORMER";
}

std::optional<SectorLayout> LayoutOfTrackMode(std::string_view mode) {
  const std::string upper = Upper(mode);
  if (upper == "MODE1/2048") return SectorLayout{kUserDataSize, 0};
  if (upper == "MODE1/2352") return kMode1Raw;
  if (upper == "MODE2/2352") return kMode2Form1Raw;
  return std::nullopt;
}

Result<std::vector<CueTrack>> ParseCueSheet(std::string_view text, const std::filesystem::path& cue_path) {
  CueReader reader(cue_path);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string> words = CueWords(text.substr(start, end - start));
    start = end + 1;
    if (words.empty()) continue;
    if (std::optional<Error> bad = reader.Take(words)) return *bad;
  }
  if (reader.tracks().empty()) return Error{"cannot read the cue sheet", cue_path, "it lists no TRACK"};
  return std::move(reader.tracks());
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
  Result<const CueTrack*> chosen = ChooseDataTrack(*tracks, cue_path);
  if (!chosen) return chosen.error();
  CueFiles files(cue_path);
  Result<std::shared_ptr<DiscBytes>> chosen_file = files.Open((*chosen)->file);
  if (!chosen_file) return chosen_file.error();
  CuePlaces places(*tracks);
  std::vector<ImageTrack> image;
  for (std::size_t i = 0; i < tracks->size(); ++i) {
    const CueTrack& track = (*tracks)[i];
    places.Enter(i);
    ImageTrack entry = ModelOf(*tracks, i);
    entry.address = places.Address(i);
    std::shared_ptr<DiscBytes> file;
    if (!entry.audio || track.file_type == "BINARY") {
      Result<std::shared_ptr<DiscBytes>> opened = &track == *chosen ? chosen_file : files.Open(track.file);
      if (opened) file = *opened;
    }
    if (!entry.audio) entry.file = file;
    places.Leave(i, file, entry.layout ? entry.layout->sector_size : kRawSectorSize);
    image.push_back(std::move(entry));
  }
  return OpenLastDataSession(image, cue_path);
}

}  // namespace qob
