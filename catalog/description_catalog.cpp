#include "catalog/description_catalog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "archive/archive_directory.h"
#include "archive/archive_kinds.h"
#include "archive/entry_reads.h"
#include "bytes/disc_bytes.h"
#include "bytes/file_stamp.h"
#include "catalog/description_files.h"
#include "text/name_fold.h"
#include "text/text_ops.h"
#include "text/windows1252.h"

namespace qob {
namespace {

// A walk stops here: no disc of the time comes near, and a folder named by mistake (a whole host) stays cheap.
constexpr std::size_t kMaxFolders = 100'000;
constexpr std::size_t kMaxFiles = 1'000'000;
constexpr int kMaxDepth = 32;
// A description file larger than this is not one: only its first bytes are read.
constexpr std::uint64_t kMaxDescriptionFileBytes = std::uint64_t{4} << 20;
// A FILE_ID.DIZ is ten lines of 45 characters; a larger one is read this far.
constexpr std::size_t kMaxDizBytes = 16 * 1024;
// The first line of a cache file; a new form of the built text changes it, so old caches are built again.
constexpr std::string_view kCacheHeader = "qobmenu built catalog 2\n";

struct WalkedFolder {
  std::string path;          // from the root, "\" before each name; empty for the root
  std::int64_t changed = 0;  // the folder's time as its parent's listing gave it (0 for the root and on an image)
  std::vector<DiscEntry> files;
};

// The folders of the disc from its root, within the walk's bounds; what the bounds left out is said in cuts, one line
// each, when cuts is given.
std::vector<WalkedFolder> WalkDisc(const Disc& disc, std::vector<std::string>* cuts = nullptr) {
  std::vector<WalkedFolder> folders;
  struct Pending {
    std::string path;
    int depth;
    std::int64_t changed;
  };
  std::vector<Pending> pending = {{"", 0, 0}};
  std::size_t files = 0;
  std::size_t too_deep = 0;
  while (!pending.empty() && folders.size() < kMaxFolders && files < kMaxFiles) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    WalkedFolder folder{next.path, next.changed, {}};
    std::vector<Pending> below;
    for (DiscEntry& entry : disc.ListFolder(next.path.empty() ? "\\" : next.path)) {
      if (entry.is_file) {
        folder.files.push_back(std::move(entry));
      } else if (next.depth < kMaxDepth) {
        below.push_back({entry.path, next.depth + 1, entry.changed});
      } else {
        ++too_deep;
      }
    }
    files += folder.files.size();
    folders.push_back(std::move(folder));
    // Later folders are pushed first, so folders are walked in byte order of their paths.
    pending.insert(pending.end(), std::make_move_iterator(below.rbegin()), std::make_move_iterator(below.rend()));
  }
  if (cuts != nullptr) {
    const std::string unlisted = " not read, and the titles they hold are not listed";
    if (too_deep > 0) {
      cuts->push_back(std::to_string(too_deep) + (too_deep == 1 ? " folder" : " folders") + " more than " +
                      std::to_string(kMaxDepth) + " levels below the disc's root " + (too_deep == 1 ? "was" : "were") +
                      unlisted);
    }
    if (!pending.empty()) {
      cuts->push_back("the disc's walk stopped after " + std::to_string(folders.size()) + " folders and " +
                      std::to_string(files) + " files (at most " + std::to_string(kMaxFolders) + " folders and " +
                      std::to_string(kMaxFiles) + " files are read): the folders past them were" + unlisted);
    }
  }
  return folders;
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// A UTF-8 name as Windows-1252, when it can be written there and read back the same, and holds nothing that a
// catalog field cannot (a double quote, a control character): else the catalog could never name the file.
std::optional<std::string> CatalogName(std::string_view utf8) {
  std::string name = Utf8ToWindows1252(utf8);
  if (Windows1252ToUtf8(name) != utf8) return std::nullopt;
  for (char c : name) {
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  }
  return name;
}

// A text for a quoted field: a double quote becomes a single one, a control character a blank.
std::string FieldText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '"') c = '\'';
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

std::optional<std::vector<std::string>> DizOf(DiscBytes& source, const ArchiveDirectory& directory) {
  std::optional<std::size_t> best;
  std::size_t best_depth = 0;
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const ArchiveEntry& entry = directory.entries[i];
    if (!SameNameIgnoringCase(BaseName(entry.raw_name), "FILE_ID.DIZ")) continue;
    const auto depth = static_cast<std::size_t>(
        std::count_if(entry.raw_name.begin(), entry.raw_name.end(), [](char c) { return c == '/' || c == '\\'; }));
    if (!best || depth < best_depth) {
      best = i;
      best_depth = depth;
    }
  }
  if (!best) return std::nullopt;
  const ArchiveEntry& entry = directory.entries[*best];
  // Only the methods read in-process: reading a title's description never starts a program.
  if (entry.Encrypted() || (entry.method != 0 && entry.method != 8)) return std::nullopt;
  EntryData data = ReadEntryData(source, directory, *best, kMaxDizBytes);
  if (data.failure) return std::nullopt;
  return ParseFileIdDiz(data.bytes);
}

std::string ReadDescriptionFile(const Disc& disc, const DiscEntry& entry) {
  Result<std::unique_ptr<DiscBytes>> source = disc.Open(entry);
  if (!source) return {};
  std::string bytes(static_cast<std::size_t>(std::min((*source)->Size(), kMaxDescriptionFileBytes)), '\0');
  Result<std::size_t> got = (*source)->ReadAt(0, std::span<char>(bytes.data(), bytes.size()));
  if (!got) return {};
  bytes.resize(*got);
  return bytes;
}

// The titles of one folder, added to titles.
void AddTitlesOf(const Disc& disc, const WalkedFolder& folder, std::vector<DescribedTitle>& titles) {
  std::optional<std::string> folder_name = CatalogName(folder.path);
  if (!folder_name) return;
  const std::string system_code = SystemCodeOfFolder(folder.path);

  // Described names, folded: FILES.BBS first, then DESCRIPT.ION; the first description of a name wins.
  std::unordered_map<std::string, std::vector<std::string>> described;
  const auto take = [&](std::vector<FileDescription> files) {
    for (FileDescription& file : files) described.try_emplace(FoldNameUtf8(file.name), std::move(file.lines));
  };
  for (const char* kind : {"FILES.BBS", "DESCRIPT.ION"}) {
    for (const DiscEntry& entry : folder.files) {
      if (!SameNameIgnoringCase(BaseName(entry.path), kind)) continue;
      const std::string bytes = ReadDescriptionFile(disc, entry);
      take(std::string_view(kind) == "FILES.BBS" ? ParseFilesBbs(bytes) : ParseDescriptIon(bytes));
      break;
    }
  }

  for (const DiscEntry& entry : folder.files) {
    const std::string_view base = BaseName(entry.path);
    if (IsDescriptionFile(base)) continue;
    auto found = described.find(FoldNameUtf8(base));
    const bool archive = IsArchiveName(base);
    if (found == described.end() && !archive) continue;
    std::optional<std::string> file_name = CatalogName(base);
    if (!file_name) continue;

    DescribedTitle title;
    title.file_name = std::move(*file_name);
    title.folder = *folder_name;
    title.system_code = system_code;
    title.zipped_bytes = entry.size;
    std::vector<std::string> lines;
    if (found != described.end()) lines = std::move(found->second);
    if (SameNameIgnoringCase(Extension(base), "ZIP")) {
      if (Result<std::unique_ptr<DiscBytes>> source = disc.Open(entry)) {
        const ArchiveDirectory directory = ReadArchiveDirectory(**source, base);
        if (directory.IsZip() && !directory.error) {
          for (const ArchiveEntry& record : directory.entries) title.unzipped_bytes += record.uncompressed_size;
          if (found == described.end()) {
            if (std::optional<std::vector<std::string>> diz = DizOf(**source, directory)) lines = std::move(*diz);
          }
        }
      }
    }
    title.title = TitleOfDescription(lines);
    if (title.title.empty()) title.title = title.file_name;
    title.description = JoinDescription(lines);
    titles.push_back(std::move(title));
  }
}

// A host file or folder that a kept catalog was built from, as the host described it then.
struct HostStamp {
  std::string path;
  std::uint64_t size = 0;  // a regular file's size, else 0
  std::int64_t changed = 0;

  bool operator==(const HostStamp&) const = default;
};

std::optional<HostStamp> StampOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return HostStamp{path.string(), S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0,
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// What a kept catalog was built from, checked before the disc is searched for a ficheros.txt or walked again.
// An image: its own size and time, and every walked file's path and size, read from its tree in memory. A folder
// disc: the time of every walked folder (a file added, removed or renamed changes its folder's time) and the size
// and time of every description file. A folder disc's archives are not checked one by one: on a disc of ten
// thousand archives that costs more system calls than reading the catalog itself, so an archive rewritten in place
// under its own name keeps its kept sizes and FILE_ID.DIZ text until its folder changes.
struct CatalogSources {
  std::string image_fingerprint;  // an image's; empty on a folder disc
  std::vector<HostStamp> host;    // a folder disc's folders and description files
};

std::string ImageFingerprint(const Disc& disc, const std::vector<WalkedFolder>& folders) {
  std::uint64_t hash = Fnv1a(kCacheHeader);
  hash = Fnv1a(disc.WholeDiscStamp().value_or("") + "\n", hash);
  for (const WalkedFolder& folder : folders) {
    hash = Fnv1a(folder.path + "\n", hash);
    for (const DiscEntry& file : folder.files) hash = Fnv1a(file.path + " " + std::to_string(file.size) + "\n", hash);
  }
  return HexOf(hash);
}

// root is the folder disc's root as it was before the walk began, so that a change during the walk is seen later.
CatalogSources SourcesOf(const Disc& disc, const std::vector<WalkedFolder>& folders,
                         const std::optional<HostStamp>& root) {
  CatalogSources sources;
  // A disc that one stamp describes is checked by it; a folder disc by each of its folders' and files' own.
  if (disc.WholeDiscStamp()) {
    sources.image_fingerprint = ImageFingerprint(disc, folders);
    return sources;
  }
  for (const WalkedFolder& folder : folders) {
    if (folder.path.empty()) {
      sources.host.push_back(root.value_or(HostStamp{disc.HostPath(DiscEntry{"\\", 0, false}).string(), 0, 0}));
    } else {
      sources.host.push_back(HostStamp{disc.HostPath(DiscEntry{folder.path, 0, false}).string(), 0, folder.changed});
    }
    for (const DiscEntry& file : folder.files) {
      if (IsDescriptionFile(BaseName(file.path))) {
        sources.host.push_back(HostStamp{disc.HostPath(file).string(), file.size, file.changed});
      }
    }
  }
  return sources;
}

bool StillHolds(const CatalogSources& sources, const Disc& disc) {
  if (disc.WholeDiscStamp()) {
    return !sources.image_fingerprint.empty() && sources.image_fingerprint == ImageFingerprint(disc, WalkDisc(disc));
  }
  if (sources.host.empty()) return false;
  return std::all_of(sources.host.begin(), sources.host.end(),
                     [](const HostStamp& stamp) { return StampOf(stamp.path) == stamp; });
}

// "image HEX" or "host N" and N lines "SIZE CHANGED LENGTH PATH", each ending in a line break.
std::string SourcesText(const CatalogSources& sources) {
  if (sources.host.empty()) return "image " + sources.image_fingerprint + "\n";
  std::string text = "host " + std::to_string(sources.host.size()) + "\n";
  for (const HostStamp& stamp : sources.host) {
    text += std::to_string(stamp.size) + " " + std::to_string(stamp.changed) + " " + std::to_string(stamp.path.size()) +
            " " + stamp.path + "\n";
  }
  return text;
}

// The sources written by SourcesText at the start of text, and where the catalog's text begins after them.
// A whole number and the blank after it, taken off the front of text; nothing when text does not begin so.
template <typename Number>
std::optional<Number> TakeNumber(std::string_view& text) {
  Number number{};
  const auto [past, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (failure != std::errc() || past == text.data() + text.size() || *past != ' ') return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(past - text.data()) + 1);
  return number;
}

std::optional<std::pair<CatalogSources, std::size_t>> ParseSources(std::string_view text) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view first = text.substr(0, end + 1);
  CatalogSources sources;
  if (first.starts_with("image ")) {
    sources.image_fingerprint = std::string(first.substr(6, end - 6));
    return std::pair{std::move(sources), end + 1};
  }
  if (!first.starts_with("host ")) return std::nullopt;
  first.remove_prefix(5);
  std::size_t count = 0;
  const auto [past, failure] = std::from_chars(first.data(), first.data() + first.size(), count);
  if (failure != std::errc() || *past != '\n' || count == 0 || count > kMaxFolders * 4) return std::nullopt;
  std::string_view rest = text.substr(end + 1);
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<std::uint64_t> size = TakeNumber<std::uint64_t>(rest);
    const std::optional<std::int64_t> changed = size ? TakeNumber<std::int64_t>(rest) : std::nullopt;
    const std::optional<std::size_t> length = changed ? TakeNumber<std::size_t>(rest) : std::nullopt;
    if (!length || *length >= rest.size() || rest[*length] != '\n') return std::nullopt;
    sources.host.push_back(HostStamp{std::string(rest.substr(0, *length)), *size, *changed});
    rest.remove_prefix(*length + 1);
  }
  return std::pair{std::move(sources), text.size() - rest.size()};
}

std::string BuildFrom(const Disc& disc, const std::vector<WalkedFolder>& folders) {
  std::vector<DescribedTitle> titles;
  for (const WalkedFolder& folder : folders) AddTitlesOf(disc, folder, titles);
  // The order of the title list: by the entry text (the title and a blank, the version being "*"), then by where
  // the file lies, so that the text never depends on the walk.
  std::vector<std::pair<std::string, std::size_t>> keyed;
  keyed.reserve(titles.size());
  for (std::size_t i = 0; i < titles.size(); ++i) keyed.emplace_back(FieldText(titles[i].title) + " ", i);
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (const int order = CompareEntryTexts(a.first, b.first); order != 0) return order < 0;
    const DescribedTitle& x = titles[a.second];
    const DescribedTitle& y = titles[b.second];
    return std::tie(x.folder, x.file_name) < std::tie(y.folder, y.file_name);
  });
  std::string text;
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    text += CatalogLineOf(titles[keyed[i].second], i + 1);
    text += "\r\n";
  }
  return text;
}

void Fill(TitleStore& store, std::string_view text) {
  auto bytes = std::make_unique_for_overwrite<char[]>(text.size() + 1);
  std::copy(text.begin(), text.end(), bytes.get());
  store.LoadFromBytes(std::move(bytes), text.size());
}

std::filesystem::path CacheFileOf(const Disc& disc, const std::filesystem::path& cache_folder) {
  std::error_code ec;
  std::filesystem::path where = std::filesystem::absolute(disc.Location(), ec).lexically_normal();
  if (ec) where = disc.Location();
  return cache_folder / (HexOf(Fnv1a(where.string())) + ".txt");
}

// The kept catalog of the disc, when the file is one and what it was built from has not changed: read in one
// piece, as a catalog file is, and handed to the store without a second copy.
bool LoadKept(TitleStore& store, const std::filesystem::path& file, const Disc& disc) {
  // A regular file only, opened without waiting: whatever else has taken the name (a FIFO) is passed over.
  Result<std::unique_ptr<DiscBytes>> in = OpenHostFile(file);
  if (!in) return false;
  const std::uint64_t size = (*in)->Size();
  if (size < kCacheHeader.size() || size > kMaxCatalogBytes) return false;
  auto bytes = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size) + 1);
  if (ReadExactly(**in, 0, std::span<char>(bytes.get(), static_cast<std::size_t>(size)))) return false;
  const std::string_view text(bytes.get(), static_cast<std::size_t>(size));
  if (!text.starts_with(kCacheHeader)) return false;
  const auto sources = ParseSources(text.substr(kCacheHeader.size()));
  if (!sources || !StillHolds(sources->first, disc)) return false;
  const std::size_t begin = kCacheHeader.size() + sources->second;
  const std::size_t length = text.size() - begin;
  if (length == 0) return false;
  std::memmove(bytes.get(), bytes.get() + begin, length);
  store.LoadFromBytes(std::move(bytes), length);
  return true;
}

// Written beside its place and renamed into it, so a reader never sees half a cache; any failure leaves no file.
void WriteCache(const std::filesystem::path& file, const CatalogSources& sources, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return;
  std::filesystem::path partial = file;
  partial += ".part" + std::to_string(::getpid());
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << kCacheHeader << SourcesText(sources) << text;
    out.close();
    if (!out) {
      std::filesystem::remove(partial, ec);
      return;
    }
  }
  std::filesystem::rename(partial, file, ec);
  if (ec) std::filesystem::remove(partial, ec);
}

}  // namespace

bool IsArchiveName(std::string_view name) {
  return KindByName(name) != ArchiveKind::kPlainFile;
}

bool IsDescriptionFile(std::string_view name) {
  return SameNameIgnoringCase(name, "FILES.BBS") || SameNameIgnoringCase(name, "DESCRIPT.ION") ||
         SameNameIgnoringCase(name, "FILE_ID.DIZ");
}

std::uint64_t DescriptionSourcesFingerprint(const Disc& disc) {
  const std::optional<HostStamp> root =
      disc.WholeDiscStamp() ? std::nullopt : StampOf(disc.HostPath(DiscEntry{"\\", 0, false}));
  return Fnv1a(SourcesText(SourcesOf(disc, WalkDisc(disc), root)));
}

std::string SystemCodeOfFolder(std::string_view folder) {
  struct Named {
    std::string_view name;
    std::string_view code;
  };
  static constexpr Named kSystems[] = {
      {"DOS", "1"},    {"MSDOS", "1"}, {"OS2", "2"},     {"WIN3", "3"},  {"WIN31", "3"},
      {"WIN311", "3"}, {"WIN16", "3"}, {"WINDOWS", "3"}, {"WIN95", "4"}, {"WIN32", "4"},
      {"WIN98", "5"},  {"WINNT", "6"}, {"NT", "6"},      {"WINCE", "7"}, {"LINUX", "8"},
  };
  std::string_view code = "0";
  for (const std::string& name : SplitDiscPath(folder)) {
    for (const Named& system : kSystems) {
      if (SameNameIgnoringCase(name, system.name)) code = system.code;
    }
  }
  return std::string(code);
}

std::string CatalogLineOf(const DescribedTitle& title, std::size_t number) {
  // number;"FileName";"Title";"Version";"Subtitle";"date";"SystemCode";"Description";"licence";1;"Folder";
  // "author";3;unzipped;zipped;"[n] Topic": the fields the store keeps, and the others empty.
  const std::string folder = FieldText(title.folder);
  std::string line = std::to_string(number);
  line += ";\"" + FieldText(title.file_name) + "\";\"" + FieldText(title.title) + "\";\"*\";\"*\";\"\";\"" +
          FieldText(title.system_code) + "\";\"" + FieldText(title.description) + "\";\"\";1;\"" + folder +
          "\";\"\";3;" + std::to_string(title.unzipped_bytes) + ";" + std::to_string(title.zipped_bytes) + ";\"[0] " +
          (folder.empty() ? folder : folder.substr(1)) + "\"";
  return line;
}

std::string BuildDescriptionCatalog(const Disc& disc) {
  return BuildFrom(disc, WalkDisc(disc));
}

bool LoadKeptDescriptionCatalog(TitleStore& store, const Disc& disc, const std::filesystem::path& cache_folder) {
  store.Clear();
  if (!cache_folder.empty() && LoadKept(store, CacheFileOf(disc, cache_folder), disc)) return true;
  store.Clear();
  return false;
}

std::int64_t LoadDescriptionCatalog(TitleStore& store, const Disc& disc, const std::filesystem::path& cache_folder,
                                    std::vector<std::string>* notices) {
  store.Clear();
  const std::optional<HostStamp> root =
      disc.WholeDiscStamp() ? std::nullopt : StampOf(disc.HostPath(DiscEntry{"\\", 0, false}));
  std::vector<std::string> cuts;
  const std::vector<WalkedFolder> folders = WalkDisc(disc, &cuts);
  if (notices != nullptr) notices->insert(notices->end(), cuts.begin(), cuts.end());
  const std::string text = BuildFrom(disc, folders);
  // A disc with no titles is not kept: the caller refuses it, and it costs nothing to find so again. Nor is one the
  // walk's bounds cut short, so that every opening says what is missing.
  if (!cache_folder.empty() && !text.empty() && cuts.empty()) {
    WriteCache(CacheFileOf(disc, cache_folder), SourcesOf(disc, folders, root), text);
  }
  Fill(store, text);
  return store.RecordCount();
}

}  // namespace qob
