#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/disc_bytes.h"
#include "bytes/file_stamp.h"
#include "disc/archived/image_archive.h"

// A disc as the menu reads it: a folder (the disc's root, or its menu folder) or an image file (every format of the
// table in disc/image/image_formats.h). Everything above this reads the disc through it and never learns which.
//
// Disc paths are written as the catalog writes them: from the disc's root, names separated by backslashes
// (slashes are taken too), "\UTIL\WIN95\AGENDA.ZIP", UTF-8; letter case is ignored when looking them up.
//
// A Disc is used from one thread (the windows'); the DiscBytes it opens may be read from any thread.
namespace qob {

struct DiscEntry {
  std::string path;  // the disc path with the names the disc itself gives ("\UTIL\WIN95\Agenda.zip")
  std::uint64_t size = 0;
  bool is_file = false;  // a regular file
  // When a folder disc's file or folder last changed (nanoseconds since 1970, as the host says); 0 on an image, whose
  // own time stands for all of it. Set by ListFolder only.
  std::int64_t changed = 0;
};

// A file of the disc reached by Disc::Resolve: the only way the menu and qobcat reach an archive.
struct DiscFile {
  DiscEntry entry;          // the regular file reached, links followed: its path is where the disc holds the bytes
  std::string name;         // the file name as the disc gives it, as asked for (a link's own name), for messages
  std::string description;  // where it lies, as a person reads it (Describe of entry.path)
};

class Disc {
 public:
  virtual ~Disc() = default;

  // What was opened: the folder or image file as given.
  const std::filesystem::path& Location() const { return location_; }

  // The folder holding the catalog, as a disc path ("\MENU"; "\" for the root).
  const std::string& MenuFolder() const { return menu_folder_; }
  // How the menu folder was chosen, for a person asking (qobcat -v).
  const std::string& MenuFolderChoice() const { return menu_folder_choice_; }
  // What a person should know that did not stop the opening (an image cut short), one line each.
  const std::vector<std::string>& Notices() const { return notices_; }

  // An image's size against the size its primary volume descriptor declares (bytes of user data, 2048 a
  // sector); nullopt for a folder disc. declared is 0 when the image declares none it could read.
  struct ImageSizes {
    std::uint64_t declared = 0;
    std::uint64_t actual = 0;
  };
  virtual std::optional<ImageSizes> ImageSize() const { return std::nullopt; }

  // One text that changes whenever anything on the disc may have changed, where one stamp can say so: an image
  // file's stamp (its size, modification time and a hash of its ends). None for a folder disc, whose folders and files
  // change one by one (their times are ListFolder's changed).
  virtual std::optional<std::string> WholeDiscStamp() const { return std::nullopt; }

  // A file or folder by its disc path, letter case ignored. ".." never climbs above the root.
  virtual std::optional<DiscEntry> Find(std::string_view disc_path) const = 0;
  // The files and folders of the folder at disc_path (letter case ignored), with the names the disc gives them, in
  // byte order of their names. Links are never followed and never listed, nor is anything that is neither a regular
  // file nor a folder, so a walk of the disc built on this stays inside it; a folder reached only through a link is
  // not listed, nor a host name holding a backslash, which no disc path can name. Empty when there is no such folder.
  virtual std::vector<DiscEntry> ListFolder(std::string_view disc_path) const = 0;
  // The bytes of a file that Find gave.
  virtual Result<std::unique_ptr<DiscBytes>> Open(const DiscEntry& entry) const = 0;
  // Where a file or folder of a folder disc lies on the host; empty on an image, but for the catalog of an archived
  // image, which the cache keeps unpacked as a file of its own. A program of the host that needs a file name (an
  // external extractor, the catalog's loader) or a working folder asks this, and on an empty answer does without.
  virtual std::filesystem::path HostPath(const DiscEntry& entry) const = 0;
  // The image file a PC emulator can mount as the disc's drive as it stands (DOSBox mounts ISO 9660 files and cue
  // sheets of one session whose data track comes first); empty for a folder disc and for every other image.
  virtual std::filesystem::path MountableImage() const { return {}; }
  // A disc path as a person reads it: the host path on a folder disc, "IMAGE:\PATH" on an image.
  virtual std::string Describe(std::string_view disc_path) const = 0;

  // The catalog "ficheros.txt" of the menu folder (letter case ignored), reached by the one rule of Resolve: an error
  // of kind kNotFound when the disc has none, kOutsideDisc when a link would take it off the disc.
  Result<DiscEntry> FindCatalog() const;
  // A path relative to the menu folder, as the menu writes an archive's ("..\UTIL\EDITOR.ZIP"), as a disc path.
  std::string FromMenuFolder(std::string_view relative) const;

  // The one rule for "this file is on the disc". relative is a path from the menu folder as the menu builds an
  // archive's ("..\UTIL\EDITOR.ZIP"), names found whatever their letter case. It is on the disc when it never
  // climbs above the disc's root, is neither rooted nor behind a drive letter, and ends at a regular file; symbolic
  // links (of a folder, or Rock Ridge links of an image) are followed and must stay inside the disc: a folder disc's
  // links never lead to the rest of the host, an image's never leave the image. Otherwise an error of kind
  // kOutsideDisc, kNotFound or kNotAFile.
  Result<DiscFile> Resolve(std::string_view relative) const;

 protected:
  // One name of a folder as the disc holds it, for Resolve's walk.
  struct Node {
    enum class Kind { kMissing, kFolder, kFile, kLink, kOther };
    Kind kind = Kind::kMissing;
    std::string name;             // as the disc gives it
    std::uint64_t size = 0;       // of a file
    std::string link_target;      // of a link, as recorded ("/" between names)
    bool link_from_root = false;  // the link's absolute target lies inside the disc: link_target is from its root
  };
  // The entry called name (letter case ignored, the exact name first) of the folder whose names from the root are
  // folder; links are not followed.
  virtual Node Look(const std::vector<std::string>& folder, std::string_view name) const = 0;

  std::filesystem::path location_;
  std::string menu_folder_ = "\\";
  std::string menu_folder_choice_;
  std::vector<std::string> notices_;
};

// Opens what the person named: a folder holding "ficheros.txt" is the menu folder (the disc's root is the folder
// above it); else the disc's root, whose menu folder is a first-level folder holding it (MENU when several do,
// else the first in byte order). A file is an image of a format the table of image formats recognises, or an
// archive (ZIP, 7z, RAR) holding one such image, read as options say. A disc without a catalog opens, with the root
// as menu folder, and FindCatalog says so.
Result<std::unique_ptr<Disc>> OpenDisc(const std::filesystem::path& location, const DiscOptions& options = {});

// What tells a disc's present state from an earlier one without opening it: the file whose change means its catalog
// may have changed (an image file itself; a folder disc's catalog, found by the one rule), that file's stamp, and the
// volume label of an ISO 9660 image file (empty for anything else).
struct DiscIdentity {
  std::filesystem::path file;
  FileStamp stamp;
  std::string label;
};
Result<DiscIdentity> IdentifyDisc(const std::filesystem::path& location);

// The catalog file of a folder of the host: "ficheros.txt", or where that exact name is absent, the entry whose name
// matches it with letter case ignored (discs mounted with upper-case names; the first in byte order of several).
std::filesystem::path FindCatalogFile(const std::filesystem::path& folder);

// The disc the menu was started from: menu_folder holds the catalog, the disc's root is the folder above it.
std::unique_ptr<Disc> OpenMenuFolder(const std::filesystem::path& menu_folder);

// An image from its user data (2048-byte sectors), named path in messages; for tests and fuzzing too. mountable is
// what MountableImage answers; keeper, when set, keeps the file tree and the catalog (as a file of the host that the
// disc then reads, and names in HostPath, instead of the user data) for later openings.
Result<std::unique_ptr<Disc>> OpenImageSource(std::shared_ptr<DiscBytes> user_data, std::filesystem::path path,
                                              std::filesystem::path mountable = {},
                                              const std::shared_ptr<ImageKeeper>& keeper = nullptr);

// An image file's bytes as given, recognised by content among the formats whose sectors lie in the file itself (ISO
// 9660, raw sectors, CHD, Nero); a descriptor needs the data files beside it, and an archive is never opened here.
Result<std::unique_ptr<Disc>> OpenImageBytes(std::string bytes);

// A disc path split into names, "." and empty names dropped and ".." applied (never above the root).
std::vector<std::string> SplitDiscPath(std::string_view disc_path);

}  // namespace qob
