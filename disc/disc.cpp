#include "disc/disc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#if defined(__linux__)

#endif

#include "bytes/folder_lookup.h"
#include "disc/image/iso_index.h"
#include "disc/image_file.h"
#include "text/name_fold.h"

namespace qob {
namespace {

constexpr std::string_view kCatalogName = "ficheros.txt";
// What an archived image's kept tree is called in the cache.
constexpr std::string_view kKeptTree = "tree";

std::string JoinDiscPath(const std::vector<std::string>& names) {
  if (names.empty()) return "\\";
  std::string path;
  for (const std::string& name : names) path += "\\" + name;
  return path;
}

// Of the folders holding a catalog ("" for the place itself), the one named MENU, else the first in byte order;
// and why, in words.
std::pair<std::string, std::string> ChooseMenuFolder(std::vector<std::string> holders, std::string_view place) {
  std::sort(holders.begin(), holders.end());
  const auto shown = [&](const std::string& name) { return name.empty() ? std::string(place) : "\\" + name; };
  std::string all;
  for (const std::string& name : holders) all += (all.empty() ? "" : ", ") + shown(name);
  if (holders.size() == 1) return {holders[0], shown(holders[0]) + " (the only folder holding ficheros.txt)"};
  for (const std::string& name : holders) {
    if (SameNameIgnoringCase(name, "MENU")) return {name, shown(name) + " (the one named MENU of " + all + ")"};
  }
  return {holders[0], shown(holders[0]) + " (the first in byte order of " + all + ")"};
}

// A disc that is a folder of the host: the root folder, with the menu folder one of its folders (or the root).
class FolderDisc final : public Disc {
 public:
  FolderDisc(std::filesystem::path location, std::filesystem::path root, std::string menu_folder, std::string choice) {
    location_ = std::move(location);
    root_ = std::move(root);
    menu_folder_ = std::move(menu_folder);
    menu_folder_choice_ = std::move(choice);
  }

  std::optional<DiscEntry> Find(std::string_view disc_path) const override {
    std::filesystem::path host = root_;
    std::vector<std::string> names;
    for (const std::string& name : SplitDiscPath(disc_path)) {
      std::error_code ec;
      if (std::filesystem::exists(host / name, ec)) {
        names.push_back(name);
      } else if (auto entry = FindEntryIgnoringCase(host, name)) {
        names.push_back(*entry);
      } else {
        return std::nullopt;
      }
      host /= names.back();
    }
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(host, ec);
    if (ec) return std::nullopt;
    DiscEntry entry;
    entry.path = JoinDiscPath(names);
    entry.is_file = std::filesystem::is_regular_file(status);
    if (entry.is_file) entry.size = std::filesystem::file_size(host, ec);
    return entry;
  }

  std::vector<DiscEntry> ListFolder(std::string_view disc_path) const override {
    // Each name is looked up without following links, so a link to a folder elsewhere on the host is never entered.
    std::vector<std::string> names;
    for (const std::string& name : SplitDiscPath(disc_path)) {
      Node node = Look(names, name);
      if (node.kind != Node::Kind::kFolder) return {};
      names.push_back(std::move(node.name));
    }
    std::filesystem::path host = root_;
    for (const std::string& name : names) host /= name;
    const std::string prefix = names.empty() ? std::string() : JoinDiscPath(names);
    // One lstat of each name, beside the open folder: a disc of thousands of archives is listed in milliseconds.
    std::vector<DiscEntry> entries;
    DIR* folder = ::opendir(host.c_str());
    if (folder == nullptr) return entries;
    const int descriptor = ::dirfd(folder);
    while (const dirent* item = ::readdir(folder)) {
      const std::string_view name = item->d_name;
      if (name == "." || name == "..") continue;
      // A disc path cannot spell a name holding a backslash: "a\b.zip" would be read as the file b.zip of a folder
      // a, another file or none. Such a name (a host's, never a DOS disc's) is not on the disc.
      if (name.find('\\') != std::string_view::npos) continue;
      struct stat info {};
      if (::fstatat(descriptor, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
      DiscEntry entry;
      entry.path = prefix + "\\" + std::string(name);
      entry.is_file = S_ISREG(info.st_mode);
      entry.size = entry.is_file ? static_cast<std::uint64_t>(info.st_size) : 0;
      entry.changed = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
      entries.push_back(std::move(entry));
    }
    ::closedir(folder);
    std::sort(entries.begin(), entries.end(), [](const DiscEntry& a, const DiscEntry& b) { return a.path < b.path; });
    return entries;
  }

  Result<std::unique_ptr<DiscBytes>> Open(const DiscEntry& entry) const override {
    return OpenHostFile(HostPath(entry));
  }

  std::filesystem::path HostPath(const DiscEntry& entry) const override {
    std::filesystem::path host = root_;
    for (const std::string& name : SplitDiscPath(entry.path)) host /= name;
    return host;
  }

  std::string Describe(std::string_view disc_path) const override {
    std::filesystem::path host = root_;
    for (const std::string& name : SplitDiscPath(disc_path)) host /= name;
    return host.string();
  }

 protected:
  Node Look(const std::vector<std::string>& folder, std::string_view name) const override {
    std::filesystem::path host = root_;
    for (const std::string& part : folder) host /= part;
    Node node;
    struct stat info {};
    std::string found(name);
    if (::lstat((host / found).c_str(), &info) != 0) {
      std::optional<std::string> other = FindEntryIgnoringCase(host, name);
      if (!other || ::lstat((host / *other).c_str(), &info) != 0) return node;
      found = std::move(*other);
    }
    node.name = found;
    if (S_ISDIR(info.st_mode)) {
      node.kind = Node::Kind::kFolder;
    } else if (S_ISREG(info.st_mode)) {
      node.kind = Node::Kind::kFile;
      node.size = static_cast<std::uint64_t>(info.st_size);
    } else if (S_ISLNK(info.st_mode)) {
      node.kind = Node::Kind::kLink;
      std::error_code ec;
      const std::filesystem::path target = std::filesystem::read_symlink(host / found, ec);
      if (ec) return Node{};
      node.link_target = target.string();
      if (target.is_absolute()) InsideRoot(target, node);
    } else {
      node.kind = Node::Kind::kOther;
    }
    return node;
  }

 private:
  // An absolute link target that names a place inside the root (as given, or as the host resolves the root) is
  // turned into a path from the root; any other stays absolute, and Resolve refuses it.
  void InsideRoot(const std::filesystem::path& target, Node& node) const {
    std::error_code ec;
    const std::filesystem::path normal = target.lexically_normal();
    for (const std::filesystem::path& root : {root_.lexically_normal(), std::filesystem::canonical(root_, ec)}) {
      if (root.empty()) continue;
      const std::filesystem::path rest = normal.lexically_relative(root);
      if (rest.empty() || *rest.begin() == "..") continue;
      node.link_target = rest == "." ? std::string() : rest.string();
      node.link_from_root = true;
      return;
    }
  }

  std::filesystem::path root_;
};

// A disc that is an image: its tree as libarchive presents it, and where that misses, its 8.3 tree.
class ImageDisc final : public Disc {
 public:
  ImageDisc(std::filesystem::path location, std::shared_ptr<DiscBytes> user_data, IsoIndex preferred,
            std::filesystem::path mountable)
      : user_data_(std::move(user_data)), mountable_(std::move(mountable)) {
    location_ = std::move(location);
    preferred_ = Keyed(std::move(preferred));
  }

  std::optional<std::string> WholeDiscStamp() const override {
    Result<FileStamp> stamp = StampOfFile(location_);
    if (!stamp) return std::nullopt;
    return std::to_string(stamp->size) + " " + std::to_string(stamp->time) + " " + HexOf(stamp->hash);
  }

  std::optional<ImageSizes> ImageSize() const override {
    return ImageSizes{IsoVolumeSize(*user_data_).value_or(0), user_data_->Size()};
  }

  // Sets the menu folder; called once, after opening.
  void PickMenuFolder() {
    std::vector<std::string> holders = CatalogHolders(preferred_);
    if (holders.empty()) {
      // Only the root and its first-level folders can hold the catalog: a disc without one in its preferred names
      // is very often a disc without one at all, and reading those few folders spares the walk of its 8.3 tree.
      std::optional<std::vector<std::string>> plain = PlainFoldersHolding(*user_data_, kCatalogName);
      holders = plain ? std::move(*plain) : CatalogHolders(Plain());
    }
    if (holders.empty()) {
      menu_folder_choice_ = "\\ (no ficheros.txt in the root or a first-level folder)";
      return;
    }
    auto [name, why] = ChooseMenuFolder(std::move(holders), "\\");
    menu_folder_ = name.empty() ? "\\" : "\\" + name;
    menu_folder_choice_ = std::move(why);
  }

  void AddNotice(std::string notice) { notices_.push_back(std::move(notice)); }

  std::optional<DiscEntry> Find(std::string_view disc_path) const override {
    const std::vector<std::string> names = SplitDiscPath(disc_path);
    if (names.empty()) return DiscEntry{"\\", 0, false};
    const std::string key = KeyOf(names);
    const IsoEntry* found = Lookup(preferred_, key);
    if (found == nullptr) found = Lookup(Plain(), key);
    if (found == nullptr) return std::nullopt;
    std::string path = "\\" + found->path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return DiscEntry{path, found->size, found->is_file};
  }

  std::vector<DiscEntry> ListFolder(std::string_view disc_path) const override {
    const std::vector<std::string> names = SplitDiscPath(disc_path);
    const Children& children = ChildrenOf();
    std::string key = KeyOf(names);
    if (!names.empty()) {
      // The folder itself must be a folder of the tree, not a link that names one.
      const IsoEntry* folder = Lookup(preferred_, key);
      if (folder != nullptr && !folder->is_folder) return {};
    }
    auto it = children.find(key);
    if (it == children.end()) return {};
    std::vector<DiscEntry> entries;
    for (const ImpliedEntry& child : it->second) {
      std::string path = "\\" + child.path;
      std::replace(path.begin(), path.end(), '/', '\\');
      entries.push_back(DiscEntry{std::move(path), child.size, child.is_file});
    }
    std::sort(entries.begin(), entries.end(), [](const DiscEntry& a, const DiscEntry& b) { return a.path < b.path; });
    return entries;
  }

  // Has keeper hold the catalog as a file of the host, which is then read from there. Called once, after opening.
  void KeepCatalog(ImageKeeper& keeper) {
    const Result<DiscEntry> catalog = FindCatalog();
    if (!catalog) return;
    const std::string key = KeyOf(SplitDiscPath(catalog->path));
    const IsoEntry* found = Lookup(preferred_, key);
    if (found == nullptr || !found->is_file) found = Lookup(Plain(), key);
    if (found == nullptr || !found->is_file || !found->offset || *found->offset > user_data_->Size() ||
        found->size > user_data_->Size() - *found->offset) {
      return;
    }
    kept_catalog_ = keeper.KeepBytes(*found->offset, found->size);
    if (!kept_catalog_.empty()) kept_catalog_key_ = key;
  }

  Result<std::unique_ptr<DiscBytes>> Open(const DiscEntry& entry) const override {
    const std::string key = KeyOf(SplitDiscPath(entry.path));
    if (!kept_catalog_.empty() && key == kept_catalog_key_) {
      if (Result<std::unique_ptr<DiscBytes>> kept = OpenHostFile(kept_catalog_)) return kept;
    }
    const IsoEntry* found = Lookup(preferred_, key);
    if (found == nullptr || !found->is_file) found = Lookup(Plain(), key);
    if (found == nullptr || !found->is_file) return Error{"cannot open", location_, entry.path + " is not a file"};
    if (!found->offset) {
      return Error{"cannot open", location_,
                   entry.path + " is stored in a form the menu cannot read (compressed, or in several pieces)"};
    }
    if (*found->offset > user_data_->Size() || found->size > user_data_->Size() - *found->offset) {
      return Error{"cannot open", location_,
                   entry.path + " reaches past the end of the image (" + std::to_string(found->size) +
                       " bytes from byte " + std::to_string(*found->offset) + " of " +
                       std::to_string(user_data_->Size()) + ")"};
    }
    return MakeSliceBytes(user_data_, *found->offset, found->size);
  }

  std::filesystem::path HostPath(const DiscEntry& entry) const override {
    if (kept_catalog_.empty() || KeyOf(SplitDiscPath(entry.path)) != kept_catalog_key_) return {};
    return kept_catalog_;
  }
  std::filesystem::path MountableImage() const override { return mountable_; }

  std::string Describe(std::string_view disc_path) const override {
    return location_.string() + ":" + JoinDiscPath(SplitDiscPath(disc_path));
  }

 protected:
  // In the preferred tree, else in the 8.3 tree. A link's target stays as the image records it: an absolute one
  // names the host of whoever mounts the image, never a place in it.
  Node Look(const std::vector<std::string>& folder, std::string_view name) const override {
    std::vector<std::string> names = folder;
    names.emplace_back(name);
    const std::string key = KeyOf(names);
    const IsoEntry* found = Lookup(preferred_, key);
    if (found == nullptr) found = Lookup(Plain(), key);
    Node node;
    if (found == nullptr) return node;
    const std::size_t slash = found->path.rfind('/');
    node.name = slash == std::string::npos ? found->path : found->path.substr(slash + 1);
    node.kind = found->is_link     ? Node::Kind::kLink
                : found->is_folder ? Node::Kind::kFolder
                : found->is_file   ? Node::Kind::kFile
                                   : Node::Kind::kOther;
    node.size = found->size;
    node.link_target = found->link_target;
    return node;
  }

 private:
  struct KeyedIndex {
    std::vector<IsoEntry> entries;
    std::unordered_map<std::string, std::size_t> by_key;  // folded path -> entry
  };

  static KeyedIndex Keyed(IsoIndex index) {
    KeyedIndex keyed;
    keyed.entries = std::move(index.entries);
    keyed.by_key.reserve(keyed.entries.size());
    for (std::size_t i = 0; i < keyed.entries.size(); ++i) {
      // Two names that differ only in case: the first in byte order wins, as on a folder disc.
      auto [it, added] = keyed.by_key.try_emplace(FoldNameUtf8(keyed.entries[i].path), i);
      if (!added && keyed.entries[i].path < keyed.entries[it->second].path) it->second = i;
    }
    return keyed;
  }

  // The index key of a path's names: folded, joined by "/".
  static std::string KeyOf(const std::vector<std::string>& names) {
    std::string key;
    for (const std::string& name : names) {
      if (!key.empty()) key.push_back('/');
      key.append(FoldNameUtf8(name));
    }
    return key;
  }

  static const IsoEntry* Lookup(const KeyedIndex& index, const std::string& key) {
    auto it = index.by_key.find(key);
    return it == index.by_key.end() ? nullptr : &index.entries[it->second];
  }

  static std::vector<std::string> CatalogHolders(const KeyedIndex& index) {
    std::vector<std::string> holders;
    for (const IsoEntry& entry : index.entries) {
      if (!entry.is_file) continue;
      const std::size_t slash = entry.path.find('/');
      const std::size_t last = entry.path.rfind('/');
      if (slash != last) continue;  // deeper than a first-level folder
      const std::string_view name =
          slash == std::string::npos ? std::string_view(entry.path) : std::string_view(entry.path).substr(slash + 1);
      if (SameNameIgnoringCase(name, kCatalogName)) {
        holders.push_back(slash == std::string::npos ? std::string() : entry.path.substr(0, slash));
      }
    }
    return holders;
  }

  // The files and folders of each folder of the preferred tree, by the folder's key ("" for the root); folders the
  // tree names only as part of a deeper path are there too. Links and other entries are left out.
  struct ImpliedEntry {
    std::string path;  // "/" between names, as in the tree
    std::uint64_t size = 0;
    bool is_file = false;
  };
  using Children = std::unordered_map<std::string, std::vector<ImpliedEntry>>;

  const Children& ChildrenOf() const {
    if (children_) return *children_;
    Children children;
    std::unordered_map<std::string, bool> seen;  // folded path -> listed already
    std::unordered_set<std::string> parents;     // folders above some entry, as written, listed already
    const auto add = [&](const std::string& path, std::uint64_t size, bool is_file) {
      const std::string folded = FoldNameUtf8(path);
      if (!seen.try_emplace(folded, true).second) return false;
      const std::size_t slash = folded.rfind('/');
      children[slash == std::string::npos ? std::string() : folded.substr(0, slash)].push_back({path, size, is_file});
      return true;
    };
    for (const IsoEntry& entry : preferred_.entries) {
      if (entry.is_link || (!entry.is_file && !entry.is_folder)) continue;
      // The root's own entry ("."), and any name the tree should not hold, are no file or folder of a folder.
      if (SplitDiscPath(entry.path).empty() || entry.path.find("./") != std::string::npos || entry.path.back() == '.') {
        continue;
      }
      // The folders above it, each listed once in its own folder; a parent already listed has its own above it.
      const std::size_t last = entry.path.rfind('/');
      if (last != std::string::npos && !parents.contains(entry.path.substr(0, last))) {
        for (std::size_t slash = entry.path.find('/'); slash != std::string::npos;
             slash = entry.path.find('/', slash + 1)) {
          add(entry.path.substr(0, slash), 0, false);
          parents.insert(entry.path.substr(0, slash));
        }
      }
      add(entry.path, entry.size, entry.is_file);
    }
    children_ = std::move(children);
    return *children_;
  }

  // The 8.3 tree, read the first time a path is not found in the preferred one.
  const KeyedIndex& Plain() const {
    if (!plain_) {
      Result<IsoIndex> index = ReadIsoIndex(*user_data_, IsoNames::kPlain);
      plain_ = index ? Keyed(std::move(*index)) : KeyedIndex{};
    }
    return *plain_;
  }

  std::shared_ptr<DiscBytes> user_data_;
  std::filesystem::path mountable_;
  KeyedIndex preferred_;
  mutable std::optional<KeyedIndex> plain_;
  mutable std::optional<Children> children_;
  std::filesystem::path kept_catalog_;  // the catalog as a file of the cache, when an archived image's is kept
  std::string kept_catalog_key_;
};

}  // namespace

std::vector<std::string> SplitDiscPath(std::string_view disc_path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= disc_path.size()) {
    std::size_t end = disc_path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = disc_path.size();
    const std::string_view name = disc_path.substr(start, end - start);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.emplace_back(name);
    }
    start = end + 1;
  }
  return names;
}

Result<DiscEntry> Disc::FindCatalog() const {
  Result<DiscFile> catalog = Resolve(kCatalogName);
  if (!catalog) return catalog.error();
  return catalog->entry;
}

std::string Disc::FromMenuFolder(std::string_view relative) const {
  return JoinDiscPath(SplitDiscPath(menu_folder_ + "\\" + std::string(relative)));
}

namespace {

// A name still to walk, marked when it comes from the path asked rather than from a link's target.
struct PendingName {
  std::string name;
  bool asked;
};

// Puts the names of path, in order, in front of pending.
void PushNamesFront(std::deque<PendingName>& pending, std::string_view path, bool asked) {
  std::vector<PendingName> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.push_back({std::string(path.substr(start, end - start)), asked});
    start = end + 1;
  }
  pending.insert(pending.begin(), names.begin(), names.end());
}

}  // namespace

Result<DiscFile> Disc::Resolve(std::string_view relative) const {
  const std::string asked(relative);
  const auto refused = [&](ErrorKind kind, std::string what, std::string reason) {
    return Error{std::move(what), asked, std::move(reason), kind};
  };
  if (!relative.empty() && (relative.front() == '\\' || relative.front() == '/')) {
    return refused(ErrorKind::kOutsideDisc, "not on the disc", "a rooted path leads to the host, not the disc");
  }
  if (relative.size() >= 2 && relative[1] == ':') {
    return refused(ErrorKind::kOutsideDisc, "not on the disc", "a drive letter leads to the host, not the disc");
  }
  std::deque<PendingName> pending;
  PushNamesFront(pending, relative, true);
  // The menu writes an archive's path as ".." and the folder from the disc's root: it stands one folder below the
  // root. From a menu folder that is the root itself (a disc without a catalog folder), that first ".." names the
  // root, as it does on DOS; any further ".." still climbs and is refused.
  if (SplitDiscPath(menu_folder_).empty()) {
    while (!pending.empty() && pending.front().name == ".") pending.pop_front();
    if (!pending.empty() && pending.front().name == "..") pending.pop_front();
  }
  PushNamesFront(pending, menu_folder_, false);

  constexpr int kMaxLinks = 40;  // as the host's own path lookup
  int links = 0;
  std::vector<std::string> names;  // where the walk is, from the root, links followed
  std::string name = asked;
  Node last{Node::Kind::kFolder, "", 0, "", false};
  while (!pending.empty()) {
    PendingName next = std::move(pending.front());
    pending.pop_front();
    if (next.name == ".") continue;
    if (next.name == "..") {
      // Taken as the host takes it: from where the links led, not from the names as written.
      if (names.empty()) return refused(ErrorKind::kOutsideDisc, "not on the disc", "it climbs above the disc's root");
      names.pop_back();
      last = Node{Node::Kind::kFolder, "", 0, "", false};
      continue;
    }
    if (last.kind != Node::Kind::kFolder) {
      return refused(ErrorKind::kNotFound, "cannot find", JoinDiscPath(names) + " is not a folder");
    }
    last = Look(names, next.name);
    if (next.asked && last.kind != Node::Kind::kMissing) name = last.name;
    switch (last.kind) {
      case Node::Kind::kMissing:
        return refused(ErrorKind::kNotFound, "cannot find",
                       "nothing at " + Describe(JoinDiscPath(names) + "\\" + next.name));
      case Node::Kind::kLink: {
        if (++links > kMaxLinks) return refused(ErrorKind::kNotFound, "cannot find", "too many symbolic links");
        if (last.link_from_root) {
          names.clear();
        } else if (!last.link_target.empty() && last.link_target.front() == '/') {
          return refused(ErrorKind::kOutsideDisc, "not on the disc", "a symbolic link leads out of the disc");
        }
        PushNamesFront(pending, last.link_target, false);
        last = Node{Node::Kind::kFolder, "", 0, "", false};
        break;
      }
      default:
        names.push_back(last.name);
        break;
    }
  }
  if (last.kind != Node::Kind::kFile || names.empty()) {
    return refused(
        ErrorKind::kNotAFile, "not a file",
        Describe(JoinDiscPath(names)) + (last.kind == Node::Kind::kFolder ? " is a folder" : " is not a regular file"));
  }
  DiscFile file;
  file.entry = DiscEntry{JoinDiscPath(names), last.size, true};
  file.name = std::move(name);
  file.description = Describe(file.entry.path);
  return file;
}

std::unique_ptr<Disc> OpenMenuFolder(const std::filesystem::path& menu_folder) {
  std::filesystem::path absolute = std::filesystem::absolute(menu_folder).lexically_normal();
  if (absolute.has_relative_path() && !absolute.has_filename()) absolute = absolute.parent_path();
  const std::string name = absolute.filename().string();
  std::filesystem::path root = name.empty() ? absolute : absolute.parent_path();
  return std::make_unique<FolderDisc>(menu_folder, root, name.empty() ? "\\" : "\\" + name,
                                      absolute.string() + " (the folder given holds ficheros.txt)");
}

Result<std::unique_ptr<Disc>> OpenImageSource(std::shared_ptr<DiscBytes> user_data, std::filesystem::path path,
                                              std::filesystem::path mountable,
                                              const std::shared_ptr<ImageKeeper>& keeper) {
  // The walk of the tree reads the first block of every file: through a deflate index that is an inflate from an
  // access point each, so the tree an earlier opening walked is kept, and read back when it passes its checks.
  std::optional<IsoIndex> kept_tree;
  if (keeper) {
    if (std::optional<std::string> text = keeper->Kept(kKeptTree)) kept_tree = DecodeIsoIndex(*text);
  }
  Result<IsoIndex> index =
      kept_tree ? Result<IsoIndex>(std::move(*kept_tree)) : ReadIsoIndex(*user_data, IsoNames::kPreferred);
  if (keeper && !kept_tree && index && !index->stopped) keeper->Keep(kKeptTree, EncodeIsoIndex(*index));
  const std::optional<std::uint64_t> volume_size = IsoVolumeSize(*user_data);
  const bool cut = volume_size && *volume_size > user_data->Size();
  const std::string cut_text = cut ? "the image is cut short: its volume descriptor says " +
                                         std::to_string(*volume_size) + " bytes, the file holds " +
                                         std::to_string(user_data->Size())
                                   : std::string();
  if (!index) {
    Error error = index.error();
    error.path = path;
    if (cut) error.reason = cut_text + " (" + error.reason + ")";
    return error;
  }
  std::optional<Error> stopped = index->stopped;
  if (stopped && !cut) {
    // A damaged tree in an image of full length: a crafted or broken image, not one cut short.
    stopped->path = path;
    return *stopped;
  }
  auto disc = std::make_unique<ImageDisc>(path, std::move(user_data), std::move(*index), std::move(mountable));
  if (cut) disc->AddNotice(cut_text + "; files past its end cannot be read");
  disc->PickMenuFolder();
  if (keeper) disc->KeepCatalog(*keeper);
  return std::unique_ptr<Disc>(std::move(disc));
}

Result<std::unique_ptr<Disc>> OpenDisc(const std::filesystem::path& location, const DiscOptions& options) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(location, ec);
  if (ec) return Error{"cannot open", location, ec.message()};
  if (std::filesystem::is_directory(status)) {
    std::vector<std::string> holders;
    const auto holds_catalog = [](const std::filesystem::path& folder) {
      std::error_code error;
      return std::filesystem::is_regular_file(FindCatalogFile(folder), error);
    };
    if (holds_catalog(location)) holders.emplace_back();
    for (auto it = std::filesystem::directory_iterator(location, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::error_code error;
      if (it->is_directory(error) && holds_catalog(it->path())) holders.push_back(it->path().filename().string());
    }
    std::filesystem::path root = std::filesystem::absolute(location).lexically_normal();
    if (root.has_relative_path() && !root.has_filename()) root = root.parent_path();
    // Without a catalog the folder named is the disc's root, and its menu folder too: its titles are read from the
    // files the disc itself describes, and nothing above the folder named belongs to the disc.
    if (holders.empty()) {
      return std::unique_ptr<Disc>(std::make_unique<FolderDisc>(
          location, root, "\\", "\\ (no ficheros.txt in the root or a first-level folder)"));
    }
    auto [name, why] = ChooseMenuFolder(std::move(holders), location.string());
    if (name.empty()) return OpenMenuFolder(location);
    return std::unique_ptr<Disc>(std::make_unique<FolderDisc>(location, root, "\\" + name, why));
  }
  Result<OpenedImageFile> image = OpenImageFile(location, &options);
  if (!image) return image.error();
  return OpenImageSource(std::move(image->user_data), location, image->mountable, image->keeper);
}

}  // namespace qob

namespace qob {

std::filesystem::path FindCatalogFile(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::exists(folder / kCatalogName, ec)) return folder / kCatalogName;
  const std::optional<std::string> name = FindEntryIgnoringCase(folder, kCatalogName);
  return folder / (name ? std::string_view(*name) : kCatalogName);
}

Result<DiscIdentity> IdentifyDisc(const std::filesystem::path& location) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(location, ec);
  if (ec || !std::filesystem::exists(status)) {
    return Error{"cannot read", location, std::generic_category().message(ENOENT), ErrorKind::kNotFound};
  }
  DiscIdentity identity;
  identity.file = location;
  if (std::filesystem::is_directory(status)) {
    Result<std::unique_ptr<Disc>> disc = OpenDisc(location);
    if (!disc) return disc.error();
    Result<DiscEntry> catalog = (*disc)->FindCatalog();
    if (!catalog) {
      if (catalog.error().kind == ErrorKind::kOutsideDisc) return catalog.error();
      return Error{"cannot read", location, "no ficheros.txt in the folder or a first-level folder",
                   ErrorKind::kNotFound};
    }
    identity.file = (*disc)->HostPath(*catalog);
  }
  Result<FileStamp> stamp = StampOfFile(identity.file);
  if (!stamp) return Error{"cannot read", identity.file, "cannot read its size and time"};
  identity.stamp = std::move(*stamp);
  if (identity.file == location) identity.label = IsoVolumeLabel(identity.stamp.head);
  return identity;
}

}  // namespace qob
