// Looking inside an archive: the listing, the read-me chosen by default, DOS texts decoded for the screen, and bad
// input. The archives are made at test time (tests/support/make_listing_archives.py) and read with the real
// libarchive and, for PKZIP 1.x shrink, the real Info-ZIP unzip.
#include "archive/archive_listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bytes/disc_bytes.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

namespace fs = std::filesystem;

// --- The pure parts: tables of cases ------------------------------------------------------------------------------

std::vector<ArchiveEntryInfo> Entries(const std::vector<std::string>& names) {
  // Each name becomes an entry with every other field left at its default, and a trailing slash
  // marks a folder. The empty check keeps back() off an empty string.
  std::vector<ArchiveEntryInfo> entries;
  for (const std::string& name : names) {
    ArchiveEntryInfo entry;
    entry.name = name;
    entry.folder = !name.empty() && name.back() == '/';
    entries.push_back(entry);
  }
  return entries;
}

TEST(ReadmeChoice, FirstNameOfTheOrderWinsWhateverItsCaseAndPlace) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int expected;  // position, -1 for none
  };
  // Each expectation is a position in the names, not in the order of preference. For example, in
  // {"LEEME.TXT", "README.TXT", "FILE_ID.DIZ"} the DIZ wins at 2 although it comes last. In
  // {"DOC/LEEME.TXT", "LEEME.TXT"} the root one wins at 1 because it sits in fewer folders.
  const Case cases[] = {
      {"the only read-me", {"JUEGO.EXE", "LEEME.TXT"}, 1},
      {"FILE_ID.DIZ before LEEME.TXT", {"LEEME.TXT", "README.TXT", "FILE_ID.DIZ"}, 2},
      {"LEEME before LEAME before README", {"README.TXT", "LEAME.TXT", "LEEME.TXT"}, 2},
      {"LEAME before README", {"readme.txt", "Leame.Txt"}, 1},
      {"letter case ignored", {"JUEGO.EXE", "leeme.txt"}, 1},
      {"fewest folders first", {"DOC/LEEME.TXT", "LEEME.TXT"}, 1},
      {"in a folder when nowhere else", {"JUEGO.EXE", "DOC/Readme.txt"}, 1},
      {"directory order among equals", {"A/LEEME.TXT", "B/LEEME.TXT"}, 0},
      {"a folder by that name is no read-me", {"LEEME.TXT/", "README.TXT"}, 1},
      {"a longer name is another name", {"LEEME.TXT.BAK", "XLEEME.TXT", "LEEME.DOC"}, -1},
      {"nothing", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Mapping no result to -1 lets one int column cover both the found and the none cases.
    const std::optional<std::size_t> found = FindReadmeEntry(Entries(c.names));
    EXPECT_EQ(found ? static_cast<int>(*found) : -1, c.expected);
  }
}

TEST(EntryByName, ExactFirstThenTheOnlyOneIgnoringCase) {
  // "a.txt" and "A.TXT" are both present on purpose. An exact name picks one of them (3 or 4),
  // while "A.txt" matches both only when case is ignored, so it gets no entry (-1).
  const std::vector<ArchiveEntryInfo> entries = Entries({"DOC/", "DOC/Manual.txt", "Año.txt", "a.txt", "A.TXT"});
  struct Case {
    const char* name;
    int expected;
  } cases[] = {{"DOC/Manual.txt", 1},
               {"doc/manual.TXT", 1},
               {"DOC\\MANUAL.TXT", 1},
               {"AÑO.TXT", 2},
               {"a.txt", 3},
               {"A.TXT", 4},
               {"A.txt", -1},
               {"DOC/", -1},
               {"DOC", -1},
               {"Manual.txt", -1},
               {"", -1}};
  // The cases show that a backslash is taken as a folder separator ("DOC\\MANUAL.TXT" gives 1). A
  // folder needs its trailing slash ("DOC" gives -1), and a bare file name does not match an entry
  // inside a folder ("Manual.txt" gives -1).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::size_t> found = FindEntry(entries, c.name);
    EXPECT_EQ(found ? static_cast<int>(*found) : -1, c.expected);
  }
}

TEST(DosText, CodePage850UnlessABoxDrawnDizNeeds437) {
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    TextCodePage page;
    std::string utf8;
  };
  // Only names of the FILE_ID.DIZ kind, in any letter case, switch to 437 in these cases, and only
  // when 437-only box pieces appear without accented capitals. The same frame bytes in LEEME.TXT
  // stay 850.
  const Case cases[] = {
      {"Spanish read-me", "LEEME.TXT", "\xB5RBOL, \xD6NDICE y a\xA4o", TextCodePage::kCp850, "ÁRBOL, ÍNDICE y año"},
      {"a frame in a read-me stays 850", "LEEME.TXT", "\xD5\xCD\xB8", TextCodePage::kCp850, "ı═©"},
      {"box-drawn DIZ", "FILE_ID.DIZ", "\xD5\xCD\xCD\xB8\r\n\xB3 a\xA4o \xB3\r\n\xD4\xCD\xCD\xBE", TextCodePage::kCp437,
       "╒══╕\n│ año │\n╘══╛"},
      {"DIZ with a 437-only piece beside a shared one", "file_id.diz", "x\xC6\xC4", TextCodePage::kCp437, "x╞─"},
      {"DIZ with accented capitals beside letters", "FILE_ID.DIZ", "\xB5RBOL \xD6NDICE \xCD\xCD", TextCodePage::kCp850,
       "ÁRBOL ÍNDICE ══"},
      {"DIZ of shared pieces only", "FILE_ID.DIZ", "\xC9\xCD\xBB \x82", TextCodePage::kCp850, "╔═╗ é"},
      {"437 letters differ only above 0xDF and in 0x9B-0x9F", "FILE_ID.DIZ", "\xDA\xC4\xBF \x9B\xE1",
       TextCodePage::kCp850, "┌─┐ øß"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The text is decoded with the page that was chosen, not with the expected one, so a wrong
    // choice fails both checks.
    const TextCodePage page = ChooseCodePage(c.name, c.bytes);
    EXPECT_EQ(page, c.page);
    EXPECT_EQ(DecodeDosText(c.bytes, page), c.utf8);
  }
}

TEST(DosText, LineEndsEndOfTextAndControlCharacters) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string utf8;
  };
  // The replacement character (bytes EF BF BD) stands in for ESC, BEL and DEL, so the shown text
  // cannot carry a terminal escape sequence.
  const Case cases[] = {
      {"CR LF, lone CR and LF are one line end each", "a\r\nb\rc\nd\r\n\r\n", "a\nb\nc\nd\n\n"},
      {"^Z ends the text; what follows is not shown", "fin\r\n\x1ASAUCE00\x00\x01", "fin\n"},
      {"tabs stay, a form feed is a line end", "a\tb\fc", "a\tb\nc"},
      {"escape sequences cannot steer a terminal", "\x1B[1;33mAmarillo\x07", "\xEF\xBF\xBD[1;33mAmarillo\xEF\xBF\xBD"},
      {"DEL", "a\x7F", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeDosText(c.bytes, TextCodePage::kCp850), c.utf8);
  }
}

TEST(DosText, BinaryIsANulOrManyControlBytesBeforeTheEndOfText) {
  struct Case {
    const char* what;
    std::string bytes;
    bool binary;
  };
  // The explicit length keeps the zero byte, which a plain literal would end at. The nine-byte
  // SAUCE case below needs the same.
  const std::string nul("MZ\x90\x00\x03", 5);
  // The threshold in numbers: "\x01" plus 19 letters is 1 control byte in 20 and counts as text.
  // "\x01\x02" plus 19 letters is 2 in 21 and counts as binary. Forty ESC bytes among 80 stay
  // text, so escapes do not count toward the threshold.
  const Case cases[] = {
      {"text", "Hola, mundo.\r\n", false},
      {"empty", "", false},
      {"a NUL", nul, true},
      {"ANSI art escapes", std::string(40, '\x1B') + std::string(40, 'a'), false},
      {"one control byte in twenty", "\x01" + std::string(19, 'a'), false},
      {"more than one in twenty", "\x01\x02" + std::string(19, 'a'), true},
      {"binary after ^Z is a SAUCE record, not the text", std::string("texto\x1A\x00\x00\x01", 9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LooksBinary(c.bytes), c.binary);
  }
}

TEST(DosText, DatesAndMethodsAsListed) {
  // DOS packing: the date word is (1998-1980)<<9 | 5<<5 | 17 = 9216 + 160 + 17 = 9393, and the
  // time word is 10<<11 | 30<<5 = 20480 + 960 = 21440, with zero seconds.
  EXPECT_EQ(DosDateTimeText(((1998 - 1980) << 9) | (5 << 5) | 17, (10 << 11) | (30 << 5)), "1998-05-17 10:30");
  EXPECT_EQ(DosDateTimeText(0, 0), "1980-00-00 00:00");  // as stored, even when no date was
  EXPECT_EQ(MethodName(0), "stored");
  EXPECT_EQ(MethodName(1), "shrunk");
  EXPECT_EQ(MethodName(6), "imploded");
  EXPECT_EQ(MethodName(8), "deflated");
  // A method number without a name is shown as its number.
  EXPECT_EQ(MethodName(99), "method 99");
}

// --- Real archives ------------------------------------------------------------------------------------------------

class InsideArchive : public ::testing::Test {
 protected:
  // The archives are built once for the whole suite. The folder is held by pointer so that it
  // lives from here until TearDownTestSuite.
  static void SetUpTestSuite() {
    archives_ = new testing::TempFolder;
    const std::string command =
        "python3 '" QOB_SOURCE_DIR "/tests/support/make_listing_archives.py' '" + archives_->path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void TearDownTestSuite() {
    // Deleting the folder removes every archive the script made.
    delete archives_;
    archives_ = nullptr;
  }

  // The listing of an archive of the suite; the source stays open for reading entries.
  ArchiveListing List(const std::string& name) {
    // Each List replaces source_, so the following Read calls read from the archive listed last.
    Result<std::unique_ptr<DiscBytes>> opened = OpenHostFile(archives_->path() / name);
    EXPECT_TRUE(opened.ok());
    // When the open fails, the empty listing and null source make the test fail on its
    // expectations instead of dereferencing null.
    source_ = opened ? std::move(*opened) : nullptr;
    return source_ ? ListArchiveEntries(*source_, name) : ArchiveListing{};
  }
  EntryText Read(const ArchiveListing& listing, const std::string& entry, std::size_t limit = kShownTextLimit) {
    // The lookup goes through FindEntry, so tests may name entries with a different letter case.
    // After a failed expectation, a miss falls back to position 0.
    const std::optional<std::size_t> position = FindEntry(listing.entries, entry);
    EXPECT_TRUE(position.has_value()) << entry;
    return ReadEntryText(*source_, "TEXTS.ZIP", listing, position.value_or(0), limit);
  }

  // GoogleTest makes a new fixture for each test, so source_ is never shared between tests; only
  // archives_ is.
  std::unique_ptr<DiscBytes> source_;
  static testing::TempFolder* archives_;
};
testing::TempFolder* InsideArchive::archives_ = nullptr;

TEST_F(InsideArchive, ListsEveryEntryNamedAsTheInstallerWritesIt) {
  const ArchiveListing listing = List("TEXTS.ZIP");
  ASSERT_FALSE(listing.error) << listing.error->Message();
  std::vector<std::string> lines;
  // Each line holds the size, the DOS date and time, the method, the name and any refusal in
  // brackets. This shows that a refused entry such as ../FUERA.TXT stays in the listing.
  for (const ArchiveEntryInfo& e : listing.entries) {
    lines.push_back(std::to_string(e.size) + " " + DosDateTimeText(e.dos_date, e.dos_time) + " " +
                    MethodName(e.method) + " " + e.name + (e.refusal.empty() ? "" : " [" + e.refusal + "]"));
  }
  const std::vector<std::string> expected = {
      "97 1998-05-17 10:30 deflated LEEME.TXT",
      "36 1997-12-31 23:58 deflated FILE_ID.DIZ",
      "1034 1998-05-17 10:30 deflated JUEGO.EXE",
      "6000000 1998-05-17 10:30 deflated GRANDE.TXT",
      "0 1998-05-17 10:30 deflated CARPETA/",
      "5 1998-05-17 10:30 deflated CARPETA/AÑO.TXT",
      "7 1998-05-17 10:30 deflated ../FUERA.TXT [sale de la carpeta de destino]",
      "15 1998-05-17 10:30 stored GUARDADO.TXT",
  };
  EXPECT_EQ(lines, expected);
  // Position 1 is FILE_ID.DIZ, which outranks LEEME.TXT at position 0.
  EXPECT_EQ(FindReadmeEntry(listing.entries), std::optional<std::size_t>(1));  // the DIZ
}

// A title that is no archive lists as its one file, with the time its file system gives it, not the time of looking.
TEST_F(InsideArchive, APlainFileListsWithItsOwnTime) {
  testing::WriteFile(archives_->path() / "MANUAL.TXT", "Manual del programa\r\n");
  // A fixed modification time lets the expected text differ from the moment the test runs.
  const std::string touch = "touch -d '1997-10-23 14:05' '" + (archives_->path() / "MANUAL.TXT").string() + "'";
  ASSERT_EQ(std::system(touch.c_str()), 0);
  const ArchiveListing listing = List("MANUAL.TXT");
  ASSERT_FALSE(listing.error) << listing.error->Message();
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(DosDateTimeText(listing.entries[0].dos_date, listing.entries[0].dos_time), "1997-10-23 14:05");
  EXPECT_EQ(listing.entries[0].name, "MANUAL.TXT");
}

TEST_F(InsideArchive, ReadsTextsDecodedAndRefusesWhatIsNoText) {
  const ArchiveListing listing = List("TEXTS.ZIP");
  // The lowercase name finds LEEME.TXT, and the expected text shows CR LF turned into LF and the
  // 850 accents decoded.
  const EntryText leeme = Read(listing, "leeme.txt");
  ASSERT_FALSE(leeme.error) << leeme.error->Message();
  EXPECT_EQ(leeme.text, "Juego de la Oca\nAutor: Íñigo Muñoz.\n¿Cómo se juega? Tire el dado y avance.\n");
  EXPECT_FALSE(leeme.cut);

  const EntryText diz = Read(listing, "FILE_ID.DIZ");
  // The box-drawn DIZ inside the real archive chooses 437, the same as in the pure case above.
  EXPECT_EQ(diz.code_page, TextCodePage::kCp437);
  EXPECT_EQ(diz.text, "╒════════╕\n│ Oca  ñ │\n╘════════╛\n");
  EXPECT_EQ(Read(listing, "CARPETA/AÑO.TXT").text, "año\n");
  EXPECT_EQ(Read(listing, "GUARDADO.TXT").text, "sin comprimir\n");

  const EntryText program = Read(listing, "JUEGO.EXE");
  ASSERT_TRUE(program.error);
  EXPECT_EQ(program.error->Message(),
            "no se puede mostrar TEXTS.ZIP/JUEGO.EXE: no es un texto (parece un programa o datos)");
  EXPECT_TRUE(program.text.empty());

  // Position 4 is CARPETA/, in the listing order checked by the first test.
  const EntryText folder = ReadEntryText(*source_, "TEXTS.ZIP", listing, 4, kShownTextLimit);
  ASSERT_TRUE(folder.error);
  EXPECT_EQ(folder.error->reason, "es una carpeta");
  // A position past the end gives a reason instead of reading out of range.
  EXPECT_EQ(ReadEntryText(*source_, "TEXTS.ZIP", listing, 99, kShownTextLimit).error->reason, "no existe esa entrada");
}

TEST_F(InsideArchive, AHugeEntryIsCutAtTheLimitAndSaysSo) {
  const ArchiveListing listing = List("TEXTS.ZIP");
  const EntryText big = Read(listing, "GRANDE.TXT");
  ASSERT_FALSE(big.error);
  EXPECT_TRUE(big.cut);
  // shown_bytes counts the entry bytes that were read, up to the limit.
  EXPECT_EQ(big.shown_bytes, kShownTextLimit);
  EXPECT_EQ(big.text.rfind("Línea de un texto muy largo.\n", 0), 0u);
  // The limit counts the entry's bytes, not the decoded text's.
  const EntryText small = Read(listing, "GRANDE.TXT", 30);
  EXPECT_EQ(small.text, "Línea de un texto muy largo.\n");
  EXPECT_TRUE(small.cut);
  // Exactly as long as the limit is not cut.
  EXPECT_FALSE(Read(listing, "LEEME.TXT", 97).cut);
  EXPECT_TRUE(Read(listing, "LEEME.TXT", 96).cut);
}

TEST_F(InsideArchive, ShrunkEntriesAreReadThroughUnzipAndTheirNeighboursThroughLibarchive) {
  const ArchiveListing listing = List("OLD.ZIP");
  // Entry 1 is the shrunk one, and entries 0 and 2 on either side of it go through libarchive.
  ASSERT_EQ(listing.entries.size(), 3u);
  EXPECT_EQ(MethodName(listing.entries[1].method), "shrunk");
  EXPECT_EQ(FindReadmeEntry(listing.entries), std::optional<std::size_t>(1));
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "Léame de un programa de 1991. ";
  const EntryText old = Read(listing, "LEAME.TXT");
  ASSERT_FALSE(old.error) << old.error->Message();
  EXPECT_EQ(old.text, expected);
  // The limit also applies on the unzip road: 10 entry bytes give 10 characters, with é a single
  // byte in the entry.
  EXPECT_EQ(Read(listing, "LEAME.TXT", 10).text, "Léame de u");
  EXPECT_EQ(Read(listing, "ULTIMO.TXT").text, "ultimo\n");
  EXPECT_EQ(Read(listing, "PRIMERO.TXT").text, "primero\n");
}

TEST_F(InsideArchive, BrokenArchivesGiveAClearErrorAndNoEntries) {
  struct Case {
    const char* archive;
    const char* message;
  } cases[] = {
      {"NOTZIP.ZIP", "no se puede leer NOTZIP.ZIP: no es un archivo ZIP"},
      {"CUT.ZIP", "no se puede leer CUT.ZIP: el archivo está incompleto (cortado antes de su índice)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const ArchiveListing listing = List(c.archive);
    ASSERT_TRUE(listing.error);
    EXPECT_EQ(listing.error->Message(), c.message);
    EXPECT_TRUE(listing.entries.empty());
    // Even when the listing has failed and has no entries, reading position 0 must give an error.
    EXPECT_TRUE(ReadEntryText(*source_, c.archive, listing, 0, kShownTextLimit).error);
  }
}

}  // namespace
}  // namespace qob
