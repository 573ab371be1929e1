#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/error.h"

struct sqlite3;

// The shelf: every disc a person owns, indexed once in one SQLite file and searched at once. A shelf search gives,
// for every disc, exactly the records the menu's own search of that disc gives, in list order.
namespace qob {

// How a disc on the shelf stands against what lies at its path now.
enum class DiscState { kOk, kMissing, kChanged };

// "ok", "missing" or "changed".
const char* DiscStateName(DiscState state);

struct ShelfDisc {
  std::string path;  // absolute, as added
  std::int64_t titles = 0;
  DiscState state = DiscState::kOk;
};

// The three searches of the menu.
enum class ShelfSearchKind {
  kText,            // Title, Subtitle or Description; letter case ignored, accents kept
  kFoldingAccents,  // the same three fields, accents forgiven
  kCategory,        // Topic, letter case ignored
};

struct ShelfQuery {
  ShelfSearchKind kind = ShelfSearchKind::kText;
  std::string filter_codes;  // the selected systems' codes (BuildFilterCodes)
  // Windows-1252: the search box text after the blank rule for a text search, the category text as given.
  std::string text;
};

struct ShelfHit {
  std::string disc;        // the disc's path on the shelf
  std::int64_t index = 0;  // the record index in the disc's catalog
  std::string entry_text;  // the list entry, Windows-1252
  std::string title;       // its Title field, with which the entry text begins; the version follows after a blank
  std::string system;      // its system code as stored
};

// A record a search found, as a search hands it over: the texts are valid during the call only.
struct ShelfHitView {
  std::string_view disc;
  std::int64_t index = 0;
  std::string_view entry_text;
  std::string_view title;
  std::string_view system;
};

// Takes one record; false stops the search there.
using ShelfHitVisitor = std::function<bool(const ShelfHitView& hit)>;

// What adding a disc did.
enum class AddOutcome { kAdded, kReread, kUnchanged };

// What an update did to each disc.
struct UpdateReport {
  std::vector<std::string> reread;
  std::vector<std::string> missing;
  std::vector<Error> failed;  // discs there but no longer readable: kept as they were
};

// Called before each disc of a long pass: its number from 1, the number of discs and its path.
using ShelfProgress = std::function<void(std::size_t number, std::size_t count, const std::string& path)>;

// How a shelf is opened: to read it only (from a read-only folder as well), or to change it too.
enum class ShelfAccess { kReadWrite, kReadOnly };

// The shelf database: one connection. Several connections, in this process or others, may use one file at once
// (write-ahead log; a writer waits for another's transaction to end). One thread at a time uses a Shelf.
class Shelf {
 public:
  // Opens the database file, making it and its folder when absent (read-write only). A file that is not a shelf or
  // is damaged is an error whose reason says so and names `qobcat shelf rebuild`; a file left by a writer that did
  // not end (its log still beside it, no other Shelf open on it) is checked whole first.
  static Result<std::unique_ptr<Shelf>> Open(const std::filesystem::path& file,
                                             ShelfAccess access = ShelfAccess::kReadWrite);
  ~Shelf();
  Shelf(const Shelf&) = delete;
  Shelf& operator=(const Shelf&) = delete;

  // Adds a disc (an image file or a disc folder), or reads it again when it changed since it was read.
  Result<AddOutcome> AddDisc(const std::filesystem::path& disc);
  // Removes a disc and its titles; false when the shelf has no disc at that path.
  Result<bool> RemoveDisc(const std::filesystem::path& disc);
  // Every disc, in path order, with its state now.
  Result<std::vector<ShelfDisc>> Discs();
  // Reads changed discs again and marks missing ones.
  Result<UpdateReport> Update(const ShelfProgress& progress = {});
  // The records every disc's own search finds: discs in path order, each disc's records in list order.
  Result<std::vector<ShelfHit>> Search(const ShelfQuery& query);
  // The same records handed to each one by one, in the same order, without a copy of each, until each returns
  // false; gives the number handed over.
  Result<std::size_t> Search(const ShelfQuery& query, const ShelfHitVisitor& each);

  // Reads the whole file through SQLite's quick check: an error naming the damage and `qobcat shelf rebuild` when
  // it finds any. Costs a read of the file.
  std::optional<Error> Check();

  const std::filesystem::path& File() const { return file_; }

  // What tells a disc as it is now from the disc as it was read (defined with the shelf's code).
  struct Identity;

 private:
  friend Result<UpdateReport> RebuildShelf(const std::filesystem::path& file, const ShelfProgress& progress);
  Shelf(sqlite3* db, std::filesystem::path file, int lock) : db_(db), file_(std::move(file)), lock_(lock) {}
  Result<AddOutcome> ReadDisc(const std::string& path, const Identity& identity);

  sqlite3* db_;
  std::filesystem::path file_;
  int lock_;  // a descriptor of the file holding a shared flock while this Shelf is open, or -1
};

// The shelf database file of this person: DataFolder()/shelf.sqlite.
std::filesystem::path DefaultShelfFile();

// A disc's path as the shelf keeps it: absolute, "." and ".." resolved, links followed, no trailing separator.
std::string ShelfPathOf(const std::filesystem::path& disc);

// The discs a path names: a file is an image; a folder that is a disc is itself; any other folder is searched for
// images (as the table of image formats finds them: no data file beside its descriptor) and disc folders, in path
// order, not entering a disc. A disc folder holds the catalog, or its first-level folder MENU does. A folder with
// no disc below it that holds a description file (FILES.BBS, DESCRIPT.ION, FILE_ID.DIZ) or an archive at or below
// it is itself a disc without a catalog, as the menu opens it. Nothing found is an empty list.
Result<std::vector<std::filesystem::path>> FindDiscs(const std::filesystem::path& where);

// Whether a folder is a disc: it holds the catalog, or its first-level folder MENU does. Looks no deeper.
bool IsDiscFolder(const std::filesystem::path& folder);

// Makes the shelf file anew from the discs it lists, reading each again; a listed disc that cannot be read stays
// listed as missing. A damaged file is kept beside it as FILE.damaged. An error when even the list cannot be read.
Result<UpdateReport> RebuildShelf(const std::filesystem::path& file, const ShelfProgress& progress = {});

}  // namespace qob
