#include "catalog/description_catalog.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "archive/entry_reads.h"
#include "archive/zip_directory.h"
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
constexpr std::string_view kCacheHeader = "qobmenu built catalog 1 ";

struct WalkedFolder {
  std::string path;  // from the root, "\" before each name; empty for the root
  std::vector<DiscEntry> files;
};

std::vector<WalkedFolder> WalkDisc(const Disc& disc) {
  std::vector<WalkedFolder> folders;
  struct Pending {
    std::string path;
    int depth;
  };
  std::vector<Pending> pending = {{"", 0}};
  std::size_t files = 0;
  while (!pending.empty() && folders.size() < kMaxFolders && files < kMaxFiles) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    WalkedFolder folder{next.path, {}};
    std::vector<Pending> below;
    for (DiscEntry& entry : disc.ListFolder(next.path.empty() ? "\\" : next.path)) {
      if (entry.is_file) {
        folder.files.push_back(std::move(entry));
      } else if (next.depth < kMaxDepth) {
        below.push_back({entry.path, next.depth + 1});
      }
    }
    files += folder.files.size();
    folders.push_back(std::move(folder));
    // Later folders are pushed first, so folders are walked in byte order of their paths.
    pending.insert(pending.end(), std::make_move_iterator(below.rbegin()), std::make_move_iterator(below.rend()));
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

bool IsDescriptionFile(std::string_view name) {
  return SameNameIgnoringCase(name, "FILES.BBS") || SameNameIgnoringCase(name, "DESCRIPT.ION") ||
         SameNameIgnoringCase(name, "FILE_ID.DIZ");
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

std::optional<std::vector<std::string>> DizOf(DiscBytes& source, const ZipDirectory& directory) {
  std::optional<std::size_t> best;
  std::size_t best_depth = 0;
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const ZipEntryRecord& entry = directory.entries[i];
    if (!SameNameIgnoringCase(BaseName(entry.raw_name), "FILE_ID.DIZ")) continue;
    const auto depth = static_cast<std::size_t>(
        std::count_if(entry.raw_name.begin(), entry.raw_name.end(), [](char c) { return c == '/' || c == '\\'; }));
    if (!best || depth < best_depth) {
      best = i;
      best_depth = depth;
    }
  }
  if (!best) return std::nullopt;
  const ZipEntryRecord& entry = directory.entries[*best];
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
        const ZipDirectory directory = ReadZipDirectory(**source);
        if (directory.failure == ZipDirectoryFailure::None) {
          for (const ZipEntryRecord& record : directory.entries) title.unzipped_bytes += record.uncompressed_size;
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

std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325u) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

std::string Hex(std::uint64_t value) {
  std::array<char, 17> text{};
  std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(value));
  return text.data();
}

std::int64_t ChangedNs(const std::filesystem::path& path) {
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(path, ec);
  return ec ? 0 : static_cast<std::int64_t>(time.time_since_epoch().count());
}

// What the built text depends on: every walked file's path and size, and its time on a folder disc; an image's
// own size and time stand for the times of its files.
std::string Fingerprint(const Disc& disc, const std::vector<WalkedFolder>& folders) {
  std::uint64_t hash = Fnv1a(kCacheHeader);
  const bool host_files = !disc.HostPath(DiscEntry{"\\", 0, false}).empty();
  if (!host_files) {
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(disc.Location(), ec);
    hash = Fnv1a(std::to_string(ec ? 0 : size) + " " + std::to_string(ChangedNs(disc.Location())) + "\n", hash);
  }
  for (const WalkedFolder& folder : folders) {
    hash = Fnv1a(folder.path + "\n", hash);
    for (const DiscEntry& file : folder.files) {
      std::string line = file.path + " " + std::to_string(file.size);
      if (host_files) line += " " + std::to_string(file.changed);
      hash = Fnv1a(line + "\n", hash);
    }
  }
  return Hex(hash);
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
  return cache_folder / (Hex(Fnv1a(where.string())) + ".txt");
}

// The kept text, when the file holds this fingerprint; read in one piece, as the catalog file is.
std::optional<std::string> ReadCache(const std::filesystem::path& file, const std::string& fingerprint) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  const std::string header = std::string(kCacheHeader) + fingerprint + "\n";
  if (size < static_cast<std::streamoff>(header.size()) || static_cast<std::uint64_t>(size) > kMaxCatalogBytes) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(text.data(), size)) return std::nullopt;
  if (text.compare(0, header.size(), header) != 0) return std::nullopt;
  text.erase(0, header.size());
  return text;
}

// Written beside its place and renamed into it, so a reader never sees half a cache; any failure leaves no file.
void WriteCache(const std::filesystem::path& file, const std::string& fingerprint, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return;
  std::filesystem::path partial = file;
  partial += ".part" + std::to_string(Fnv1a(fingerprint + std::to_string(::getpid())));
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << kCacheHeader << fingerprint << "\n" << text;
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
  const std::string_view extension = Extension(name);
  for (std::string_view kind : {"ZIP", "LZH", "LHA", "ARJ", "RAR", "7Z", "CAB", "ARC"}) {
    if (SameNameIgnoringCase(extension, kind)) return true;
  }
  return false;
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

std::int64_t LoadDescriptionCatalog(TitleStore& store, const Disc& disc, const std::filesystem::path& cache_folder) {
  store.Clear();
  const std::vector<WalkedFolder> folders = WalkDisc(disc);
  const std::string fingerprint = Fingerprint(disc, folders);
  const std::filesystem::path cache_file = cache_folder.empty() ? cache_folder : CacheFileOf(disc, cache_folder);
  if (!cache_file.empty()) {
    if (std::optional<std::string> cached = ReadCache(cache_file, fingerprint)) {
      Fill(store, *cached);
      return store.RecordCount();
    }
  }
  const std::string text = BuildFrom(disc, folders);
  // A disc with no titles is not kept: the caller refuses it, and it costs nothing to find so again.
  if (!cache_file.empty() && !text.empty()) WriteCache(cache_file, fingerprint, text);
  Fill(store, text);
  return store.RecordCount();
}

}  // namespace qob
