#include "shelf/shelf.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "catalog/description_catalog.h"
#include "catalog/disc_catalog.h"
#include "catalog/title_store.h"
#include "disc/disc.h"
#include "disc/image/image_formats.h"
#include "host/disc_options.h"
#include "host/host_paths.h"
#include "selection/system_filter.h"
#include "selection/title_list.h"
#include "text/text_ops.h"
#include "text/windows1252.h"

namespace qob {
namespace {

namespace fs = std::filesystem;

// "qobs": what marks a SQLite file as a shelf, so another program's database is never taken for one.
constexpr std::int32_t kApplicationId = 0x716F6273;
// 2: a title's row id is its disc and its place in the disc's list; its searched texts are kept folded.
constexpr int kSchemaVersion = 2;
// A writer waits this long for another connection's transaction before giving up.
constexpr int kBusyMilliseconds = 60000;

// A title's row id: its disc's id above these bits, its place in the disc's title list (list order) within them.
// So the rows of one disc lie together, in the order the menu lists them, and a search that reads rows in id order
// has each disc's records in list order without sorting them.
constexpr int kPlaceBits = 24;
constexpr std::int64_t kMostTitlesPerDisc = std::int64_t{1} << kPlaceBits;
constexpr std::int64_t kMostDiscId = (std::int64_t{1} << (62 - kPlaceBits)) - 1;

constexpr std::int64_t FirstRowOf(std::int64_t disc_id) {
  return disc_id << kPlaceBits;
}
constexpr std::int64_t DiscOfRow(std::int64_t row) {
  return row >> kPlaceBits;
}

// The schema. titles.texts holds the Title, Subtitle and Description through the letter case fold table, back to
// back (their sizes in title_size and subtitle_size), topic the Topic through it: a search compares them as they
// are, never folding a stored text again. entry is the list entry, which begins with the Title.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS discs(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  identity_file TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  label TEXT NOT NULL,
  head_hash INTEGER NOT NULL,
  read_time INTEGER NOT NULL,
  titles INTEGER NOT NULL,
  state TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS titles(
  id INTEGER PRIMARY KEY,
  idx INTEGER NOT NULL,
  system BLOB NOT NULL,
  texts BLOB NOT NULL,
  title_size INTEGER NOT NULL,
  subtitle_size INTEGER NOT NULL,
  topic BLOB NOT NULL,
  entry BLOB NOT NULL);
CREATE VIRTUAL TABLE IF NOT EXISTS folded_text USING fts5(t, content='', detail=none, columnsize=0, tokenize='trigram');
CREATE VIRTUAL TABLE IF NOT EXISTS topic_text USING fts5(t, content='', detail=none, columnsize=0, tokenize='trigram');
)sql";

constexpr const char* kRebuildAdvice = "qobcat shelf rebuild makes it anew from the discs it lists";

bool IsDamage(int code) {
  code &= 0xFF;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

std::string DamageReason(const std::string& found) {
  return "the shelf is damaged (" + found + "); " + kRebuildAdvice;
}

// SQLite's own texts for a code say little to a person (its text for a code taken after a later call reset it is
// "not an error"): the common failures are said in words.
std::string ReasonOf(int code, const std::string& message) {
  if (IsDamage(code)) return DamageReason(message);
  switch (code & 0xFF) {
    case SQLITE_READONLY:
      return "its file or its folder is read-only";
    case SQLITE_CANTOPEN:
      return "the file cannot be opened, or its log cannot be made beside it (is the folder read-only?)";
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "permission denied";
    case SQLITE_FULL:
      return "the disc holding the shelf is full";
    case SQLITE_IOERR:
      return "the shelf's file cannot be read or written (" + message + ")";
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return "SQLite gave no reason";
  }
  return message;
}

Error DatabaseError(sqlite3* db, const fs::path& file, const std::string& what) {
  if (db == nullptr) return Error{what, file, "out of memory"};
  const int code = sqlite3_extended_errcode(db);
  return Error{what, file, ReasonOf(code, sqlite3_errmsg(db)),
               IsDamage(code) ? ErrorKind::kDamaged : ErrorKind::kOther};
}

// One prepared statement, finalised on every way out.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Prepared() const { return rc_ == SQLITE_OK; }
  Statement& Bind(int at, std::int64_t value) {
    sqlite3_bind_int64(stmt_, at, value);
    return *this;
  }
  Statement& BindText(int at, std::string_view text) {
    sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(int at, std::string_view bytes) {
    // A zero-length blob, never NULL, so NOT NULL holds for an empty field.
    sqlite3_bind_blob(stmt_, at, bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return rc_ = sqlite3_step(stmt_); }
  bool Failed() const { return rc_ != SQLITE_ROW && rc_ != SQLITE_DONE && rc_ != SQLITE_OK; }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string_view Bytes(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return data == nullptr ? std::string_view()
                           : std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

bool Execute(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The statements of one write, inside BEGIN IMMEDIATE: taking the write lock at the start lets a second writer
// wait in the busy handler instead of failing when a read would turn into a write.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : db_(db) { begun_ = Execute(db, "BEGIN IMMEDIATE"); }
  ~WriteTransaction() {
    if (begun_ && !committed_) Execute(db_, "ROLLBACK");
  }
  bool Begun() const { return begun_; }
  bool Commit() { return committed_ = Execute(db_, "COMMIT"); }

 private:
  sqlite3* db_;
  bool begun_ = false;
  bool committed_ = false;
};

// A Windows-1252 text as the trigram index holds it: every byte through a fold table, then one code point per
// byte, so a trigram is three catalog bytes whatever their values. Bytes 1 to 127 stay themselves; 0 and the upper
// half go to U+0100 + byte, a mapping that keeps bytes apart (the index's own case folding may join some of them,
// which only lets more candidates through to the exact check).
void AppendIndexText(std::string& out, std::string_view bytes, const std::array<unsigned char, 256>& fold) {
  for (char c : bytes) {
    const unsigned char b = fold[static_cast<unsigned char>(c)];
    if (b != 0 && b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      const unsigned code = 0x100u + b;
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
}

// A title's searched texts as the shelf keeps them: through the letter case fold table, the three searched fields
// back to back.
struct FoldedTexts {
  std::string_view texts;  // Title, Subtitle, Description
  std::size_t title_size = 0;
  std::size_t subtitle_size = 0;
  std::string_view topic;

  std::string_view Title() const { return texts.substr(0, title_size); }
  std::string_view Subtitle() const { return texts.substr(title_size, subtitle_size); }
  std::string_view Description() const { return texts.substr(title_size + subtitle_size); }
};

void AppendFolded(std::string& out, std::string_view bytes) {
  for (char c : bytes) out.push_back(static_cast<char>(kFoldCaseTable[static_cast<unsigned char>(c)]));
}

// A search through the folded texts gives what the menu's search gives through the raw ones when folding a folded
// byte changes nothing, and the only bytes the case-insensitive search takes for a small letter are the letter and
// its capital (kCapitalTable).
constexpr bool FoldedTextsMatchAsTheMenuDoes() {
  for (std::size_t b = 0; b < 256; ++b) {
    const unsigned char small = kFoldCaseTable[b];
    if (kFoldCaseTable[small] != small) return false;
    if (b != small && kCapitalTable[small] != b) return false;
  }
  return true;
}
static_assert(FoldedTextsMatchAsTheMenuDoes());

// Folding accents folds letter case too: two bytes equal with letter case ignored are equal with accents folded.
// So the one accent-folded index of the three searched fields serves both text searches: a field that holds a text
// with letter case ignored holds it with accents folded as well, and the exact check keeps what the search finds.
// And the search that forgives accents reads the case-folded texts as it would read the raw ones.
constexpr bool AccentFoldingCoversCaseFolding() {
  for (std::size_t b = 0; b < 256; ++b) {
    if (kFoldAccentsTable[kFoldCaseTable[b]] != kFoldAccentsTable[b]) return false;
  }
  return true;
}
static_assert(AccentFoldingCoversCaseFolding());

constexpr int kIndexCount = 2;
constexpr const char* kIndexTables[kIndexCount] = {"folded_text", "topic_text"};
constexpr std::size_t kFieldsIndex = 0;
constexpr std::size_t kTopicIndex = 1;

// The index texts of a title: the three searched fields with accents folded, a line feed (never in a field)
// between them; and the topic with letter case folded. Made from the kept (case-folded) texts, which give the same
// index texts as the raw ones, so a title's index rows can be deleted from what its row keeps.
std::array<std::string, kIndexCount> IndexTexts(const FoldedTexts& t) {
  std::array<std::string, kIndexCount> texts;
  std::string& fields = texts[kFieldsIndex];
  fields.reserve(t.texts.size() + 8);
  AppendIndexText(fields, t.Title(), kFoldAccentsTable);
  fields.push_back('\n');
  AppendIndexText(fields, t.Subtitle(), kFoldAccentsTable);
  fields.push_back('\n');
  AppendIndexText(fields, t.Description(), kFoldAccentsTable);
  AppendIndexText(texts[kTopicIndex], t.topic, kFoldCaseTable);
  return texts;
}

// The FTS5 query that finds every row whose index text holds all trigrams of the folded search text: a superset
// of the records the search finds (a field holding the text holds its trigrams), which the exact check narrows.
std::string TrigramQuery(std::string_view wanted, const std::array<unsigned char, 256>& fold) {
  std::string mapped;
  AppendIndexText(mapped, wanted, fold);
  // Code point boundaries of the mapped text: one or two bytes each.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    if ((static_cast<unsigned char>(mapped[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(mapped.size());
  std::vector<std::string> trigrams;
  for (std::size_t k = 0; k + 3 < starts.size(); ++k) {
    std::string trigram = mapped.substr(starts[k], starts[k + 3] - starts[k]);
    if (std::find(trigrams.begin(), trigrams.end(), trigram) == trigrams.end()) trigrams.push_back(trigram);
  }
  std::string query;
  for (const std::string& trigram : trigrams) {
    if (!query.empty()) query += " AND ";
    query += '"';
    for (char c : trigram) {
      if (c == '"') query += '"';
      query += c;
    }
    query += '"';
  }
  return query;
}

// By the menu's rules (InStr): nothing is found in an empty field, an empty text in any other.
bool FieldHolds(std::string_view field, std::string_view folded_wanted) {
  return !field.empty() && field.find(folded_wanted) != std::string_view::npos;
}

// The menu's own test of one record against a search, on the kept folded texts: the same answer as its search
// passes give on the raw fields, field by field.
class RecordCheck {
 public:
  explicit RecordCheck(const ShelfQuery& query)
      : query_(query),
        everything_(query.kind != ShelfSearchKind::kCategory && query.text == "*"),
        wanted_(TrimBlanks(query.text)),
        folding_(wanted_) {
    AppendFolded(folded_wanted_, wanted_);
  }

  bool Matches(std::string_view system, const FoldedTexts& t) const {
    if (!SystemCodeSelected(system, query_.filter_codes)) return false;
    if (everything_) return true;
    switch (query_.kind) {
      case ShelfSearchKind::kText:
        return FieldsHold(t);
      case ShelfSearchKind::kFoldingAccents:
        return folding_.FoundIn(t.Title()) || folding_.FoundIn(t.Subtitle()) || folding_.FoundIn(t.Description());
      case ShelfSearchKind::kCategory:
        return FieldHolds(t.topic, folded_wanted_);
    }
    return false;
  }
  bool Everything() const { return everything_; }
  std::string_view Wanted() const { return wanted_; }
  bool ReadsTopic() const { return query_.kind == ShelfSearchKind::kCategory; }

 private:
  // One pass over the three fields back to back; a place that runs across a field's end is no match.
  bool FieldsHold(const FoldedTexts& t) const {
    if (folded_wanted_.empty()) return !t.texts.empty();
    const std::size_t first_end = t.title_size;
    const std::size_t second_end = t.title_size + t.subtitle_size;
    for (std::size_t from = 0;;) {
      const std::size_t at = t.texts.find(folded_wanted_, from);
      if (at == std::string_view::npos) return false;
      const std::size_t end = at + folded_wanted_.size();
      if (!(at < first_end && end > first_end) && !(at < second_end && end > second_end)) return true;
      from = at + 1;
    }
  }

  const ShelfQuery& query_;
  bool everything_;
  std::string_view wanted_;
  std::string folded_wanted_;
  AccentFoldingMatcher folding_;
};

// A field size kept in a row, cut to the room the texts leave: a damaged row is never read past its texts.
std::size_t FittedSize(std::int64_t stored, std::size_t room) {
  return stored < 0 ? std::size_t{0} : std::min(static_cast<std::size_t>(stored), room);
}

// The folded texts of a row read from column `first` on: texts, title_size, subtitle_size, topic.
FoldedTexts FoldedOfRow(const Statement& row, int first) {
  FoldedTexts t;
  t.texts = row.Bytes(first);
  t.title_size = FittedSize(row.Int(first + 1), t.texts.size());
  t.subtitle_size = FittedSize(row.Int(first + 2), t.texts.size() - t.title_size);
  t.topic = row.Bytes(first + 3);
  return t;
}

std::string_view BytesOf(sqlite3_value* value) {
  const void* data = sqlite3_value_blob(value);
  const int size = sqlite3_value_bytes(value);
  return data == nullptr ? std::string_view()
                         : std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// qob_matches(system, texts, title_size, subtitle_size, topic): the search's check inside the query, so a row that
// fails it is dropped before its other columns are made.
void MatchesInQuery(sqlite3_context* context, int, sqlite3_value** args) {
  const auto* check = static_cast<const RecordCheck*>(sqlite3_user_data(context));
  FoldedTexts t;
  t.texts = BytesOf(args[1]);
  t.title_size = FittedSize(sqlite3_value_int64(args[2]), t.texts.size());
  t.subtitle_size = FittedSize(sqlite3_value_int64(args[3]), t.texts.size() - t.title_size);
  if (check->ReadsTopic()) t.topic = BytesOf(args[4]);
  sqlite3_result_int(context, check->Matches(BytesOf(args[0]), t) ? 1 : 0);
}

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// What tells a disc's present state from the one read: the file whose change means the catalog may have changed
// (an image itself; a folder disc's catalog), its size and time, an ISO image's volume label and a hash of the
// file's first bytes.
struct Shelf::Identity {
  std::string identity_file;
  std::int64_t size = -1;
  std::int64_t mtime = 0;
  std::string label;
  std::int64_t head_hash = 0;

  bool SameAs(const Identity& other) const {
    return identity_file == other.identity_file && size == other.size && mtime == other.mtime &&
           head_hash == other.head_hash;
  }
};

const char* DiscStateName(DiscState state) {
  switch (state) {
    case DiscState::kOk:
      return "ok";
    case DiscState::kMissing:
      return "missing";
    case DiscState::kChanged:
      return "changed";
  }
  return "ok";
}

fs::path DefaultShelfFile() {
  return DataFolder() / "shelf.sqlite";
}

std::string ShelfPathOf(const fs::path& disc) {
  std::error_code ec;
  fs::path absolute = fs::absolute(disc, ec);
  if (ec) absolute = disc;
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  if (ec) canonical = absolute.lexically_normal();
  std::string text = canonical.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

namespace {

// "file://" and the absolute path, with what a URI would read otherwise escaped.
std::string FileUri(const fs::path& file, const char* parameters) {
  std::error_code ec;
  fs::path absolute = fs::absolute(file, ec);
  if (ec) absolute = file;
  std::string uri = "file://";
  for (char c : absolute.string()) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '%' || c == '?' || c == '#') {
      constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + parameters;
}

// The first fault SQLite's quick check finds in the file, as an error; nothing when it finds none.
std::optional<Error> QuickCheck(sqlite3* db, const fs::path& file, const char* what) {
  Statement check(db, "PRAGMA quick_check(1)");
  if (!check.Prepared() || check.Step() != SQLITE_ROW) return DatabaseError(db, file, what);
  std::string_view found = check.Bytes(0);
  if (found == "ok") return std::nullopt;
  constexpr std::string_view kHeading = "*** in database main ***\n";
  if (found.substr(0, kHeading.size()) == kHeading) found.remove_prefix(kHeading.size());
  return Error{what, file, DamageReason(std::string(found)), ErrorKind::kDamaged};
}

// The shared lock every open Shelf holds on its file, apart from SQLite's own: the opening that takes it alone knows
// no Shelf has the file open, so pages in a log beside the file are ones a writer left when it did not end (the last
// connection to close removes the log; one that only read leaves it empty). Gives the descriptor (-1 when the file
// cannot be opened) and whether the lock was had alone, which it then still holds exclusively.
std::pair<int, bool> LockShelfFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {-1, false};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {fd, true};
  // Waits while another opening checks the file.
  while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  return {fd, false};
}

bool LogBeside(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file.string() + "-wal", ec);
}

bool PagesInLog(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file.string() + "-wal", ec);
  return !ec && size > 0;
}

}  // namespace

Result<std::unique_ptr<Shelf>> Shelf::Open(const fs::path& file, ShelfAccess access) {
  const bool read_only = access == ShelfAccess::kReadOnly;
  std::error_code ec;
  if (read_only) {
    if (!fs::exists(file, ec)) {
      return Error{"cannot open the shelf", file, std::generic_category().message(ENOENT), ErrorKind::kNotFound};
    }
  } else if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), ec);
    if (ec) return Error{"cannot make the folder of", file, ec.message()};
  }
  const std::pair<int, bool> locked = LockShelfFile(file);
  int lock = locked.first;
  bool alone = locked.second;
  const bool log_left = alone && PagesInLog(file);
  sqlite3* db = nullptr;
  // Closed with _v2: a failure may come while a statement is still open, and the connection then goes with it.
  auto fail = [&](const char* what) -> Result<std::unique_ptr<Shelf>> {
    Error error = DatabaseError(db, file, what);
    sqlite3_close_v2(db);
    if (lock >= 0) ::close(lock);
    return error;
  };
  // One thread at a time uses a connection: SQLite's own locking of it would only cost time on every row read.
  const int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    return fail("cannot open the shelf");
  }
  sqlite3_busy_timeout(db, kBusyMilliseconds);
  std::int64_t application_id = 0;
  std::int64_t version = 0;
  std::int64_t objects = 0;
  {
    auto id = std::make_unique<Statement>(db, "PRAGMA application_id");
    bool read = id->Prepared() && id->Step() == SQLITE_ROW;
    if (!read && read_only && (sqlite3_errcode(db) & 0xFF) == SQLITE_CANTOPEN && !LogBeside(file)) {
      // A file closed cleanly in a folder this process cannot write: SQLite reads a logged file only beside a
      // shared-memory file it can make. With no log there is nothing to read but the file itself, and no writer of
      // this folder at work (a writer makes its log first).
      id.reset();
      sqlite3_close_v2(db);
      db = nullptr;
      const std::string uri = FileUri(file, "?immutable=1");
      if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK) {
        return fail("cannot open the shelf");
      }
      id = std::make_unique<Statement>(db, "PRAGMA application_id");
      read = id->Prepared() && id->Step() == SQLITE_ROW;
    }
    if (!read) return fail("cannot open the shelf");
    application_id = id->Int(0);
    Statement user_version(db, "PRAGMA user_version");
    if (!user_version.Prepared() || user_version.Step() != SQLITE_ROW) return fail("cannot open the shelf");
    version = user_version.Int(0);
    Statement count(db, "SELECT count(*) FROM sqlite_schema");
    if (!count.Prepared() || count.Step() != SQLITE_ROW) return fail("cannot open the shelf");
    objects = count.Int(0);
  }
  auto refuse = [&](std::string reason) -> Result<std::unique_ptr<Shelf>> {
    sqlite3_close_v2(db);
    if (lock >= 0) ::close(lock);
    return Error{"cannot open the shelf", file, std::move(reason)};
  };
  if (application_id != kApplicationId && objects > 0) {
    return refuse("the file is another program's database, not a shelf");
  }
  if (application_id == kApplicationId && version != kSchemaVersion) {
    // Another layout of the rows: read as this one, its answers would be wrong. Its list of discs is the same.
    return refuse("the shelf was made by another version of qobmenu (format " + std::to_string(version) +
                  ", this one reads " + std::to_string(kSchemaVersion) + "); " + kRebuildAdvice);
  }
  if (read_only && application_id != kApplicationId) return refuse("the file holds no shelf yet: no disc was added");
  if (log_left) {
    if (std::optional<Error> damage = QuickCheck(db, file, "cannot open the shelf")) {
      sqlite3_close_v2(db);
      if (lock >= 0) ::close(lock);
      return *damage;
    }
  }
  const auto opened = [&] {
    if (lock >= 0 && alone) ::flock(lock, LOCK_SH);
    return std::unique_ptr<Shelf>(new Shelf(db, file, lock));
  };
  if (read_only) {
    if (!Execute(db, "PRAGMA cache_size=-2048; PRAGMA mmap_size=0")) return fail("cannot open the shelf");
    return opened();
  }
  // A new file's pages are 64 KiB: a search whose records lie all over the titles (a common word, or a text too
  // short for the index) reads fewer, larger pages. Only an empty file takes it, before the log fixes its size.
  if (objects == 0 && !Execute(db, "PRAGMA page_size=65536")) return fail("cannot open the shelf");
  {
    // Switching a new file to the log takes it for itself a moment, and SQLite answers another connection switching
    // it at the same time with "locked" at once rather than through the busy handler: the switch is tried again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
    for (;;) {
      Statement wal(db, "PRAGMA journal_mode=WAL");
      if (wal.Prepared() && wal.Step() == SQLITE_ROW) break;
      const int code = sqlite3_errcode(db) & 0xff;
      if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline) {
        return fail("cannot open the shelf");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // With the log, NORMAL keeps the file sound through a crash (a last transaction may be lost); the log is copied
  // into the file (and synced) every 32 MiB of pages (512 of 64 KiB) rather than every 1,000 pages, as a disc's
  // titles fill about 1 MiB. A search reads the titles' pages once each, in file order: a small page cache (2 MiB)
  // serves it best, its buffers used again and again, where a large one makes the process take fresh memory page by
  // page (a search of a common word took three times as long with 64 MiB); and pages are read, not mapped, as a
  // mapped file costs a page fault every few KiB (measured: no faster, and the whole file in the process's memory).
  if (!Execute(db,
               "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=512; PRAGMA cache_size=-2048; "
               "PRAGMA mmap_size=0")) {
    return fail("cannot open the shelf");
  }
  if (application_id != kApplicationId) {
    WriteTransaction transaction(db);
    const std::string pragmas = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    if (!transaction.Begun() || !Execute(db, kSchema) || !Execute(db, pragmas.c_str()) || !transaction.Commit()) {
      return fail("cannot make the shelf");
    }
  }
  if (lock < 0) {
    // The file was made just now: the lock is taken on it, and then shared, like any other opening's.
    const std::pair<int, bool> relocked = LockShelfFile(file);
    lock = relocked.first;
    alone = relocked.second;
  }
  return opened();
}

Shelf::~Shelf() {
  sqlite3_close_v2(db_);
  // Released after the connection has closed: its log is gone by then when it was the last.
  if (lock_ >= 0) ::close(lock_);
}

std::optional<Error> Shelf::Check() {
  return QuickCheck(db_, file_, "cannot read the shelf");
}

namespace {

// The size and time of a file (a folder's size is 0), or nothing when it cannot be read.
std::optional<std::pair<std::int64_t, std::int64_t>> SizeAndTime(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::is_directory(file, ec) ? std::uintmax_t{0} : fs::file_size(file, ec);
  if (ec) return std::nullopt;
  const auto time = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return std::pair{
      static_cast<std::int64_t>(size),
      static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count())};
}

// A folder without a catalog, read as the menu reads it: by its description files and archives. Its identity is the
// folder itself, and what its built catalog is built from.
Result<Shelf::Identity> DescribedIdentityOf(const std::string& path) {
  Result<std::unique_ptr<Disc>> disc = OpenDisc(path, HostDiscOptions());
  if (!disc) return disc.error();
  const auto size_and_time = SizeAndTime(path);
  if (!size_and_time) return Error{"cannot read", path, "cannot read its time"};
  Shelf::Identity identity;
  identity.identity_file = path;
  identity.size = size_and_time->first;
  identity.mtime = size_and_time->second;
  identity.head_hash = static_cast<std::int64_t>(DescriptionSourcesFingerprint(**disc));
  return identity;
}

Result<Shelf::Identity> IdentityOfPath(const std::string& path) {
  Result<DiscIdentity> disc = IdentifyDisc(path);
  std::error_code ec;
  if (!disc && disc.error().kind == ErrorKind::kNotFound && fs::is_directory(path, ec)) {
    return DescribedIdentityOf(path);
  }
  if (!disc) return disc.error();
  Shelf::Identity identity;
  identity.identity_file = disc->file.string();
  // Shelves keep the time as the file clock gives it; a stamp's is the host's own, so the clock is asked again.
  const auto size_and_time = SizeAndTime(disc->file);
  if (!size_and_time) return Error{"cannot read", disc->file, "cannot read its size and time"};
  identity.size = size_and_time->first;
  identity.mtime = size_and_time->second;
  identity.label = std::move(disc->label);
  identity.head_hash = static_cast<std::int64_t>(disc->stamp.hash);
  return identity;
}

}  // namespace

Result<AddOutcome> Shelf::AddDisc(const fs::path& disc) {
  const std::string path = ShelfPathOf(disc);
  Result<Identity> identity = IdentityOfPath(path);
  if (!identity) return identity.error();
  Statement known(db_, "SELECT id, identity_file, size, mtime, head_hash, state FROM discs WHERE path = ?1");
  if (!known.Prepared()) return DatabaseError(db_, file_, "cannot read the shelf");
  known.BindText(1, path);
  const int step = known.Step();
  if (step == SQLITE_ROW) {
    Identity stored;
    stored.identity_file = std::string(known.Bytes(1));
    stored.size = known.Int(2);
    stored.mtime = known.Int(3);
    stored.head_hash = known.Int(4);
    if (stored.SameAs(*identity) && known.Bytes(5) == "ok") return AddOutcome::kUnchanged;
  } else if (step != SQLITE_DONE) {
    return DatabaseError(db_, file_, "cannot read the shelf");
  }
  return ReadDisc(path, *identity);
}

namespace {

// Disc ids are spaced this far apart when discs are added in path order, leaving room for discs added later between.
constexpr std::int64_t kDiscIdGap = std::int64_t{1} << 16;

// The id of a disc new on the shelf: between the ids of the discs before and after it in path order, so that ids
// rise in path order and a search reads its rows, in id order, in the order of its answer. When no id is free
// between them, one after the largest: the search then puts the discs in path order itself. 0 when the ids are
// used up, an error when the shelf cannot be read. (Errors are taken where they happen: finishing a statement that
// ran well afterwards would put "no error" in their place.)
Result<std::int64_t> NewDiscId(sqlite3* db, const fs::path& file, const std::string& path) {
  auto one = [db, &file, &path](const char* sql, bool with_path) -> Result<std::int64_t> {
    Statement row(db, sql);
    if (!row.Prepared()) return DatabaseError(db, file, "cannot read the shelf");
    if (with_path) row.BindText(1, path);
    const int step = row.Step();
    if (step == SQLITE_ROW) return row.Int(0);
    if (step == SQLITE_DONE) return std::int64_t{-1};
    return DatabaseError(db, file, "cannot read the shelf");
  };
  const Result<std::int64_t> before = one("SELECT id FROM discs WHERE path < ?1 ORDER BY path DESC LIMIT 1", true);
  if (!before) return before.error();
  const Result<std::int64_t> after = one("SELECT id FROM discs WHERE path > ?1 ORDER BY path LIMIT 1", true);
  if (!after) return after.error();
  const Result<std::int64_t> largest = one("SELECT coalesce(max(id), 0) FROM discs", false);
  if (!largest) return largest.error();
  const std::int64_t low = std::max<std::int64_t>(*before, 0);
  if (*after > low + 1) {
    const std::int64_t between = low + (*after - low) / 2;
    Statement taken(db, "SELECT 1 FROM discs WHERE id = ?1");
    if (!taken.Prepared()) return DatabaseError(db, file, "cannot read the shelf");
    const int step = taken.Bind(1, between).Step();
    if (step == SQLITE_DONE) return between;
    if (step != SQLITE_ROW) return DatabaseError(db, file, "cannot read the shelf");
  }
  const std::int64_t next = *largest + kDiscIdGap;
  return next <= kMostDiscId ? next : std::int64_t{0};
}

// Deletes a disc's titles and their index rows; the index is contentless, so each row's texts are given again.
std::optional<Error> DeleteTitles(sqlite3* db, const fs::path& file, std::int64_t disc_id) {
  auto failed = [db, &file] { return DatabaseError(db, file, "cannot write the shelf"); };
  Statement rows(db, "SELECT id, texts, title_size, subtitle_size, topic FROM titles WHERE id BETWEEN ?1 AND ?2");
  if (!rows.Prepared()) return failed();
  rows.Bind(1, FirstRowOf(disc_id)).Bind(2, FirstRowOf(disc_id + 1) - 1);
  std::array<std::unique_ptr<Statement>, kIndexCount> deletes;
  for (std::size_t k = 0; k < kIndexCount; ++k) {
    const std::string sql =
        std::string("INSERT INTO ") + kIndexTables[k] + "(" + kIndexTables[k] + ", rowid, t) VALUES('delete', ?1, ?2)";
    deletes[k] = std::make_unique<Statement>(db, sql.c_str());
    if (!deletes[k]->Prepared()) return failed();
  }
  while (rows.Step() == SQLITE_ROW) {
    const std::array<std::string, kIndexCount> texts = IndexTexts(FoldedOfRow(rows, 1));
    for (std::size_t k = 0; k < kIndexCount; ++k) {
      deletes[k]->Bind(1, rows.Int(0)).BindText(2, texts[k]);
      deletes[k]->Step();
      if (deletes[k]->Failed()) return failed();
      deletes[k]->Reset();
    }
  }
  if (rows.Failed()) return failed();
  Statement gone(db, "DELETE FROM titles WHERE id BETWEEN ?1 AND ?2");
  if (!gone.Prepared() ||
      gone.Bind(1, FirstRowOf(disc_id)).Bind(2, FirstRowOf(disc_id + 1) - 1).Step() != SQLITE_DONE) {
    return failed();
  }
  return std::nullopt;
}

}  // namespace

Result<AddOutcome> Shelf::ReadDisc(const std::string& path, const Identity& identity) {
  Result<std::unique_ptr<Disc>> disc = OpenDisc(path, HostDiscOptions());
  if (!disc) return disc.error();
  TitleStore store;
  if (std::optional<Error> failure = LoadCatalogFromDisc(store, **disc)) return *failure;
  if (store.RecordCount() >= kMostTitlesPerDisc) return Error{"cannot add", path, "the disc holds too many titles"};

  WriteTransaction transaction(db_);
  if (!transaction.Begun()) return DatabaseError(db_, file_, "cannot write the shelf");
  auto failed = [this] { return DatabaseError(db_, file_, "cannot write the shelf"); };
  // Looked up inside the transaction: another process may have added the same disc while this one read it.
  std::int64_t disc_id = 0;
  {
    Statement known(db_, "SELECT id FROM discs WHERE path = ?1");
    if (!known.Prepared()) return failed();
    known.BindText(1, path);
    if (known.Step() == SQLITE_ROW) disc_id = known.Int(0);
    if (known.Failed()) return failed();
  }
  const AddOutcome outcome = disc_id != 0 ? AddOutcome::kReread : AddOutcome::kAdded;
  if (disc_id != 0) {
    if (std::optional<Error> error = DeleteTitles(db_, file_, disc_id)) return *error;
    Statement update(db_,
                     "UPDATE discs SET identity_file = ?2, size = ?3, mtime = ?4, label = ?5, head_hash = ?6, "
                     "read_time = ?7, titles = ?8, state = 'ok' WHERE id = ?1");
    if (!update.Prepared()) return failed();
    update.Bind(1, disc_id);
    update.BindText(2, identity.identity_file).Bind(3, identity.size).Bind(4, identity.mtime);
    update.BindText(5, identity.label).Bind(6, identity.head_hash).Bind(7, NowSeconds());
    update.Bind(8, store.RecordCount());
    if (update.Step() != SQLITE_DONE) return failed();
  } else {
    const Result<std::int64_t> id = NewDiscId(db_, file_, path);
    if (!id) return id.error();
    if (*id == 0) return Error{"cannot add", path, "the shelf holds too many discs"};
    Statement insert(
        db_,
        "INSERT INTO discs(id, path, identity_file, size, mtime, label, head_hash, read_time, titles, state) "
        "VALUES(?9, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'ok')");
    if (!insert.Prepared()) return failed();
    insert.BindText(1, path).BindText(2, identity.identity_file).Bind(3, identity.size).Bind(4, identity.mtime);
    insert.BindText(5, identity.label).Bind(6, identity.head_hash).Bind(7, NowSeconds());
    insert.Bind(8, store.RecordCount()).Bind(9, *id);
    if (insert.Step() != SQLITE_DONE) return failed();
    disc_id = *id;
  }
  Statement title(db_,
                  "INSERT INTO titles(id, idx, system, texts, title_size, subtitle_size, topic, entry) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!title.Prepared()) return failed();
  std::array<std::unique_ptr<Statement>, kIndexCount> index;
  for (std::size_t k = 0; k < kIndexCount; ++k) {
    const std::string sql = std::string("INSERT INTO ") + kIndexTables[k] + "(rowid, t) VALUES(?1, ?2)";
    index[k] = std::make_unique<Statement>(db_, sql.c_str());
    if (!index[k]->Prepared()) return failed();
  }
  // The rows go in list order: a title's place in the list is its row id within its disc's.
  std::vector<std::int64_t> order(static_cast<std::size_t>(store.RecordCount()));
  for (std::size_t place = 0; place < order.size(); ++place) order[place] = static_cast<std::int64_t>(place);
  SortByEntryText(store, order);
  std::string texts;
  std::string topic;
  for (std::size_t place = 0; place < order.size(); ++place) {
    const std::int64_t i = order[place];
    const std::string_view title_text = store.Text(i, TextField::Title);
    const std::string_view subtitle_text = store.Text(i, TextField::Subtitle);
    texts.clear();
    AppendFolded(texts, title_text);
    AppendFolded(texts, subtitle_text);
    AppendFolded(texts, store.Text(i, TextField::Description));
    topic.clear();
    AppendFolded(topic, store.Text(i, TextField::Topic));
    const std::int64_t row = FirstRowOf(disc_id) + static_cast<std::int64_t>(place);
    title.Bind(1, row).Bind(2, i).BindBlob(3, store.Text(i, TextField::SystemCode)).BindBlob(4, texts);
    title.Bind(5, static_cast<std::int64_t>(title_text.size()))
        .Bind(6, static_cast<std::int64_t>(subtitle_text.size()));
    title.BindBlob(7, topic).BindBlob(8, TitleEntryText(store, i));
    if (title.Step() != SQLITE_DONE) return failed();
    title.Reset();
    const std::array<std::string, kIndexCount> index_texts =
        IndexTexts(FoldedTexts{texts, title_text.size(), subtitle_text.size(), topic});
    for (std::size_t k = 0; k < kIndexCount; ++k) {
      index[k]->Bind(1, row).BindText(2, index_texts[k]);
      if (index[k]->Step() != SQLITE_DONE) return failed();
      index[k]->Reset();
    }
  }
  if (!transaction.Commit()) return failed();
  return outcome;
}

Result<bool> Shelf::RemoveDisc(const fs::path& disc) {
  const std::string path = ShelfPathOf(disc);
  WriteTransaction transaction(db_);
  auto failed = [this] { return DatabaseError(db_, file_, "cannot write the shelf"); };
  if (!transaction.Begun()) return failed();
  Statement known(db_, "SELECT id FROM discs WHERE path = ?1");
  if (!known.Prepared()) return failed();
  known.BindText(1, path);
  const int step = known.Step();
  if (step == SQLITE_DONE) return false;
  if (step != SQLITE_ROW) return failed();
  const std::int64_t disc_id = known.Int(0);
  if (std::optional<Error> error = DeleteTitles(db_, file_, disc_id)) return *error;
  Statement gone(db_, "DELETE FROM discs WHERE id = ?1");
  if (!gone.Prepared() || gone.Bind(1, disc_id).Step() != SQLITE_DONE) return failed();
  if (!transaction.Commit()) return failed();
  return true;
}

Result<std::vector<ShelfDisc>> Shelf::Discs() {
  Statement rows(db_, "SELECT path, identity_file, size, mtime, titles, state FROM discs ORDER BY path");
  if (!rows.Prepared()) return DatabaseError(db_, file_, "cannot read the shelf");
  std::vector<ShelfDisc> discs;
  while (rows.Step() == SQLITE_ROW) {
    ShelfDisc disc{std::string(rows.Bytes(0)), rows.Int(4), DiscState::kOk};
    std::error_code ec;
    if (!fs::exists(disc.path, ec)) {
      disc.state = DiscState::kMissing;
    } else {
      const auto now = SizeAndTime(std::string(rows.Bytes(1)));
      if (!now || now->first != rows.Int(2) || now->second != rows.Int(3) || rows.Bytes(5) != "ok") {
        disc.state = DiscState::kChanged;
      }
    }
    discs.push_back(std::move(disc));
  }
  if (rows.Failed()) return DatabaseError(db_, file_, "cannot read the shelf");
  return discs;
}

Result<UpdateReport> Shelf::Update(const ShelfProgress& progress) {
  Result<std::vector<ShelfDisc>> discs = Discs();
  if (!discs) return discs.error();
  UpdateReport report;
  std::size_t number = 0;
  for (const ShelfDisc& disc : *discs) {
    if (progress) progress(++number, discs->size(), disc.path);
    if (disc.state == DiscState::kMissing) {
      Statement mark(db_, "UPDATE discs SET state = 'missing' WHERE path = ?1");
      if (!mark.Prepared() || mark.BindText(1, disc.path).Step() != SQLITE_DONE) {
        return DatabaseError(db_, file_, "cannot write the shelf");
      }
      report.missing.push_back(disc.path);
      continue;
    }
    Result<AddOutcome> added = AddDisc(disc.path);
    if (!added) {
      report.failed.push_back(added.error());
    } else if (*added != AddOutcome::kUnchanged) {
      report.reread.push_back(disc.path);
    }
  }
  return report;
}

Result<std::vector<ShelfHit>> Shelf::Search(const ShelfQuery& query) {
  std::vector<ShelfHit> hits;
  Result<std::size_t> found = Search(query, [&hits](const ShelfHitView& hit) {
    hits.push_back({std::string(hit.disc), hit.index, std::string(hit.entry_text), std::string(hit.title),
                    std::string(hit.system)});
    return true;
  });
  if (!found) return found.error();
  return hits;
}

Result<std::size_t> Shelf::Search(const ShelfQuery& query, const ShelfHitVisitor& each) {
  const RecordCheck check(query);
  struct DiscHits {
    std::int64_t id;
    std::string path;
    std::size_t begin = 0;  // its records in found, when they wait for their turn
    std::size_t end = 0;
  };
  std::vector<DiscHits> discs;  // in path order
  {
    Statement rows(db_, "SELECT id, path FROM discs ORDER BY path");
    if (!rows.Prepared()) return DatabaseError(db_, file_, "cannot search the shelf");
    while (rows.Step() == SQLITE_ROW) discs.push_back({rows.Int(0), std::string(rows.Bytes(1))});
    if (rows.Failed()) return DatabaseError(db_, file_, "cannot search the shelf");
  }
  std::vector<std::pair<std::int64_t, std::size_t>> slot_of;  // disc id, its place in discs; sorted by id
  for (std::size_t i = 0; i < discs.size(); ++i) slot_of.emplace_back(discs[i].id, i);
  // Ids rising in path order (NewDiscId) let each record go out as it is read.
  const bool streaming = std::is_sorted(slot_of.begin(), slot_of.end());
  std::sort(slot_of.begin(), slot_of.end());
  auto disc_of_row = [&](std::int64_t row) -> DiscHits* {
    const std::int64_t disc = DiscOfRow(row);
    auto at = std::lower_bound(slot_of.begin(), slot_of.end(), std::pair<std::int64_t, std::size_t>{disc, 0});
    // A disc removed by another process meanwhile has no place, and its records go.
    return at != slot_of.end() && at->first == disc ? &discs[at->second] : nullptr;
  };

  const std::size_t table = query.kind == ShelfSearchKind::kCategory ? kTopicIndex : kFieldsIndex;
  // Three catalog bytes are the shortest text the trigram index finds; shorter ones are checked record by record.
  const bool use_index = !check.Everything() && check.Wanted().size() >= 3;
  // The rows come in id order, each disc's in its list order. An index row and its title are written together, so
  // an index row whose title is not found is damage (a page whose row ids lie, which the file's reading alone never
  // notices): the last column says so, and the search fails rather than answer without that title.
  std::string sql;
  if (use_index) {
    const std::string fts = kIndexTables[table];
    sql = "SELECT " + fts + ".rowid, t.idx, t.system, t.title_size, t.entry, t.id IS NULL FROM " + fts +
          " LEFT JOIN titles AS t ON t.id = " + fts + ".rowid WHERE " + fts +
          " MATCH ?1 AND (t.id IS NULL OR qob_matches(t.system, t.texts, t.title_size, t.subtitle_size, t.topic)) "
          "ORDER BY " +
          fts + ".rowid";
  } else {
    sql =
        "SELECT id, idx, system, title_size, entry, 0 FROM titles WHERE qob_matches(system, texts, title_size, "
        "subtitle_size, topic) ORDER BY id";
  }
  // The check lives as long as the statement; the next search puts its own in its place.
  if (sqlite3_create_function_v2(db_, "qob_matches", 5, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                 const_cast<RecordCheck*>(&check), MatchesInQuery, nullptr, nullptr,
                                 nullptr) != SQLITE_OK) {
    return DatabaseError(db_, file_, "cannot search the shelf");
  }
  Statement rows(db_, sql.c_str());
  if (!rows.Prepared()) return DatabaseError(db_, file_, "cannot search the shelf");
  if (use_index) {
    rows.BindText(1, TrigramQuery(check.Wanted(), table == kFieldsIndex ? kFoldAccentsTable : kFoldCaseTable));
  }
  // Records that wait for their disc's turn, their texts in one buffer.
  struct Found {
    std::int64_t index;
    std::size_t entry_at;
    std::uint32_t entry_size;
    std::uint32_t title_size;
    std::uint32_t system_size;  // the system code follows the entry
  };
  std::vector<Found> found;
  std::string texts;
  std::size_t count = 0;
  DiscHits* disc = nullptr;
  std::int64_t disc_id = -1;
  while (rows.Step() == SQLITE_ROW) {
    if (rows.Int(5) != 0) {
      return Error{"cannot search the shelf", file_, DamageReason("its index names a title that is not there"),
                   ErrorKind::kDamaged};
    }
    const std::string_view system = rows.Bytes(2);
    const std::int64_t row = rows.Int(0);
    if (DiscOfRow(row) != disc_id) {
      disc_id = DiscOfRow(row);
      disc = disc_of_row(row);
      if (disc != nullptr) disc->begin = disc->end = found.size();
    }
    if (disc == nullptr) continue;
    const std::string_view entry = rows.Bytes(4);
    const std::size_t title_size = FittedSize(rows.Int(3), entry.size());
    if (streaming) {
      ++count;
      if (!each(ShelfHitView{disc->path, rows.Int(1), entry, entry.substr(0, title_size), system})) return count;
      continue;
    }
    found.push_back({rows.Int(1), texts.size(), static_cast<std::uint32_t>(entry.size()),
                     static_cast<std::uint32_t>(title_size), static_cast<std::uint32_t>(system.size())});
    disc->end = found.size();
    texts.append(entry);
    texts.append(system);
  }
  if (rows.Failed()) return DatabaseError(db_, file_, "cannot search the shelf");
  if (streaming) return count;
  const std::string_view all(texts);
  for (const DiscHits& d : discs) {
    for (std::size_t k = d.begin; k < d.end; ++k) {
      const Found& f = found[k];
      const std::string_view entry = all.substr(f.entry_at, f.entry_size);
      ++count;
      if (!each(ShelfHitView{d.path, f.index, entry, entry.substr(0, f.title_size),
                             all.substr(f.entry_at + f.entry_size, f.system_size)})) {
        return count;
      }
    }
  }
  return count;
}

namespace {

bool IsImageName(const fs::path& file) {
  // As the table of image formats says: a burner's image is found by its description, not its data files; archives
  // are left out (a folder of downloads holds many that are no disc), and raw sectors beside their cue sheet are
  // read through the sheet.
  return FoundAsDiscImage(file);
}

bool HoldsCatalog(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(FindCatalogFile(folder), ec);
}

}  // namespace

// A folder is a disc when it holds the catalog or its MENU folder does. A disc whose catalog lies in a folder of
// another name is found as that folder, which opens as the same disc (the root is the folder above it); a rule
// that took any folder with one catalog-holding folder for a disc would swallow a folder of discs.
bool IsDiscFolder(const fs::path& folder) {
  if (HoldsCatalog(folder)) return true;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (AsciiLowercase(it->path().filename().string()) == "menu" && it->is_directory(type_ec) &&
        HoldsCatalog(it->path()))
      return true;
  }
  return false;
}

Result<std::vector<fs::path>> FindDiscs(const fs::path& where) {
  std::error_code ec;
  const fs::file_status status = fs::status(where, ec);
  if (ec || !fs::exists(status)) {
    return Error{"cannot read", where, std::generic_category().message(ENOENT), ErrorKind::kNotFound};
  }
  if (!fs::is_directory(status) || IsDiscFolder(where)) return std::vector<fs::path>{where};
  std::vector<fs::path> found;
  bool described = false;  // a description file or an archive seen outside the discs found
  auto it = fs::recursive_directory_iterator(where, fs::directory_options::skip_permission_denied, ec);
  if (ec) return Error{"cannot read", where, ec.message()};
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return Error{"cannot read", where, ec.message()};
    std::error_code type_ec;
    if (it->is_directory(type_ec)) {
      if (it->is_symlink(type_ec)) {
        it.disable_recursion_pending();
      } else if (IsDiscFolder(it->path())) {
        found.push_back(it->path());
        it.disable_recursion_pending();
      }
    } else if (it->is_regular_file(type_ec)) {
      const std::string name = it->path().filename().string();
      if (IsImageName(it->path())) {
        found.push_back(it->path());
      } else if (IsDescriptionFile(name) || IsArchiveName(name)) {
        described = true;
      }
    }
  }
  // No disc below it, but what a disc without a catalog is read from: the folder is such a disc, as the menu
  // opens it. Discs below it win over its own descriptions: a folder of images is not one disc for a stray
  // FILES.BBS or a downloaded archive beside them.
  if (found.empty() && described) found.push_back(where);
  std::sort(found.begin(), found.end());
  return found;
}

Result<UpdateReport> RebuildShelf(const fs::path& file, const ShelfProgress& progress) {
  // The list of discs, read from the old file as far as it can be read.
  std::vector<std::string> paths;
  bool damaged = false;
  {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    auto unreadable = [&](const char* why) {
      std::string reason = db != nullptr ? sqlite3_errmsg(db) : why;
      sqlite3_close_v2(db);
      return Error{"cannot read the list of discs of", file,
                   reason + "; nothing was changed (remove the file and add the discs again)"};
    };
    if (opened != SQLITE_OK) return unreadable("cannot open it");
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    {
      Statement check(db, "PRAGMA quick_check");
      damaged = !check.Prepared() || check.Step() != SQLITE_ROW || check.Bytes(0) != "ok";
    }
    Statement rows(db, "SELECT path FROM discs ORDER BY path");
    if (!rows.Prepared()) return unreadable("");
    while (rows.Step() == SQLITE_ROW) paths.emplace_back(rows.Bytes(0));
    if (rows.Failed()) return unreadable("");
    sqlite3_close_v2(db);
  }

  const fs::path fresh = file.string() + ".rebuild";
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(fresh.string() + suffix, ec);
  UpdateReport report;
  {
    Result<std::unique_ptr<Shelf>> shelf = Shelf::Open(fresh);
    if (!shelf) return shelf.error();
    std::size_t number = 0;
    for (const std::string& path : paths) {
      if (progress) progress(++number, paths.size(), path);
      Result<AddOutcome> added = (*shelf)->AddDisc(path);
      if (added) {
        report.reread.push_back(path);
        continue;
      }
      // Kept on the list as missing, to be read when it is back.
      report.missing.push_back(path);
      const Result<std::int64_t> id = NewDiscId((*shelf)->db_, fresh, path);
      if (!id) return id.error();
      Statement keep(
          (*shelf)->db_,
          "INSERT OR IGNORE INTO discs(id, path, identity_file, size, mtime, label, head_hash, read_time, titles, "
          "state) VALUES(?2, ?1, '', -1, 0, '', 0, 0, 0, 'missing')");
      if (*id == 0 || !keep.Prepared() || keep.BindText(1, path).Bind(2, *id).Step() != SQLITE_DONE) {
        return DatabaseError((*shelf)->db_, fresh, "cannot write the shelf");
      }
      if (added.error().kind != ErrorKind::kNotFound) report.failed.push_back(added.error());
    }
  }
  if (damaged) {
    fs::rename(file, file.string() + ".damaged", ec);
    if (ec) return Error{"cannot keep the damaged shelf as", file.string() + ".damaged", ec.message()};
  }
  // The old file's log must never be applied to the new file.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix, ec);
  fs::rename(fresh, file, ec);
  if (ec) return Error{"cannot replace", file, ec.message()};
  return report;
}

}  // namespace qob
