// The table of archive kinds: a kind without its row would silently be taken for a plain file, and a name's
// extension is the only word a file without a signature gives.
#include "archive/archive_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qob {
namespace {

struct KindCase {
  ArchiveKind kind;
  std::string word;
  std::vector<std::string> names;  // names that promise the kind
};

TEST(ArchiveKinds, EveryKindHasOneRowItsWordAndTheNamesThatPromiseIt) {
  const std::vector<KindCase> cases = {
      {ArchiveKind::kZip, "ZIP", {"a.zip", "JUEGO.ZIP", "DOS\\JUEGOS\\X.Zip"}},
      {ArchiveKind::kLzh, "LZH", {"b.lzh", "C.LHA"}},
      {ArchiveKind::kRar, "RAR", {"d.rar"}},
      {ArchiveKind::kSevenZip, "7Z", {"e.7z", "E.7Z"}},
      {ArchiveKind::kCab, "CAB", {"f.CAB"}},
      {ArchiveKind::kArj, "ARJ", {"c.ARJ"}},
      {ArchiveKind::kArc, "ARC", {"g.arc"}},
      {ArchiveKind::kPlainFile, "", {"LEEME.TXT", "zip", "a.zip.txt", "JUEGOS.ZIP/LEEME", "FILE_ID.DIZ"}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.word);
    const auto rows = ArchiveKinds();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const ArchiveKindRow& row) { return row.kind == c.kind; }),
              1);
    EXPECT_EQ(KindRow(c.kind).kind, c.kind);
    EXPECT_EQ(KindWord(c.kind), c.word);
    for (const std::string& name : c.names) EXPECT_EQ(KindByName(name), c.kind) << name;
  }
  EXPECT_EQ(ArchiveKinds().size(), cases.size());
}

TEST(ArchiveKinds, OnlyThePlainFileIsWhatNothingElseIsAndOnlyArjAndArcNeedAProgram) {
  for (const ArchiveKindRow& row : ArchiveKinds()) {
    SCOPED_TRACE(std::string(row.word));
    EXPECT_EQ(row.recognition == Recognition::kFallback, row.kind == ArchiveKind::kPlainFile);
    EXPECT_EQ(row.road == EntryRoad::kLibarchive, row.libarchive_formats != nullptr);
    EXPECT_EQ(row.road == EntryRoad::kProgram, row.program != nullptr);
  }
  EXPECT_EQ(ProgramOf(ArchiveKind::kArj), "arj");
  EXPECT_EQ(ProgramOf(ArchiveKind::kArc), "nomarch");
  EXPECT_EQ(ProgramOf(ArchiveKind::kZip), "");
}

}  // namespace
}  // namespace qob
