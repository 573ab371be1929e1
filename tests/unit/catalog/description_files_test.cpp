#include "catalog/description_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/description_catalog.h"
#include "catalog/title_store.h"

namespace qob {
namespace {

// "NAME: line | line" for each file, to compare a whole parse at once.
std::vector<std::string> Shown(const std::vector<FileDescription>& files) {
  std::vector<std::string> shown;
  for (const FileDescription& file : files) {
    std::string text = file.name + ":";
    for (std::size_t i = 0; i < file.lines.size(); ++i) text += (i == 0 ? " " : " | ") + file.lines[i];
    shown.push_back(text);
  }
  return shown;
}

struct ParseCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> files;
};

TEST(FilesBbs, EachLineIsReadByTheFormItFits) {
  const std::string pad31(31, ' ');
  const std::vector<ParseCase> cases = {
      {"PCBoard, | continuations at column 32",
       "GAME.ZIP      12345  06-01-98  A game\r\n" + pad31 + "| more of it\r\n" + pad31 +
           "|\r\nNEXT.ZIP 1 01-02-1999 Next\r\n",
       {"GAME.ZIP: A game | more of it", "NEXT.ZIP: Next"}},
      {"counter form, + continuation",
       "A.ZIP [12] First\r\n+ second\r\nB.ZIP [ 3] Other\n",
       {"A.ZIP: First | second", "B.ZIP: Other"}},
      {"date form, tab continuation",
       "A.ZIP 03/15/97 Dated\r\n\tand more\rB.ZIP 12/31/1999 Late\r\n",
       {"A.ZIP: Dated | and more", "B.ZIP: Late"}},
      {"plain form, blank continuation",
       "A.ZIP Plain text\n   continued here\n",
       {"A.ZIP: Plain text | continued here"}},
      {"a size without a date is plain text", "A.ZIP 1998 edition\n", {"A.ZIP: 1998 edition"}},
      {"a counter never closed is plain text", "A.ZIP [12 open\n", {"A.ZIP: [12 open"}},
      {"banners and rules add to nothing",
       "=====\n   Area 1: games\n-----\nA.ZIP x\n  =====\n  -- --\n",
       {"=====: Area 1: games", "-----:", "A.ZIP: x"}},
      {"a continuation before any file is passed over", "   lost line\nA.ZIP x\n", {"A.ZIP: x"}},
      {"a name alone", "A.ZIP\n", {"A.ZIP:"}},
      {"a quoted long name", "\"Long Name.zip\" 10-01-98 Quoted\n", {"Long Name.zip: 10-01-98 Quoted"}},
      {"code page 850 letters become Windows-1252",
       "A.ZIP Espa\xA4ol m\xA3sica \xA8Qu\x82?\n",
       {"A.ZIP: Espa\xF1ol m\xFAsica \xBFQu\xE9?"}},
      {"^Z ends the text",
       "A.ZIP x\n\x1A"
       "B.ZIP y\n",
       {"A.ZIP: x"}},
      {"a NUL ends its line only", std::string("A.ZIP x\0junk\nB.ZIP y\n", 21), {"A.ZIP: x", "B.ZIP: y"}},
      {"control characters become blanks", "A.ZIP a\x07\x1B[2Jb\n", {"A.ZIP: a [2Jb"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shown(ParseFilesBbs(c.bytes)), c.files);
  }
}

TEST(FilesBbs, AHugeLineIsCutAndTheTitleAtAWord) {
  std::string line = "BIG.ZIP ";
  for (int i = 0; i < 200000; ++i) line += "palabra ";
  const std::vector<FileDescription> files = ParseFilesBbs(line + "\r\nNEXT.ZIP after\r\n");
  ASSERT_EQ(files.size(), 2u);
  ASSERT_EQ(files[0].lines.size(), 1u);
  EXPECT_LE(files[0].lines[0].size(), 1024u);
  EXPECT_EQ(TitleOfDescription(files[0].lines), "palabra palabra palabra palabra palabra palabra palabra");
  EXPECT_EQ(Shown({files[1]}), std::vector<std::string>{"NEXT.ZIP: after"});
}

TEST(DescriptIon, QuotedLongNamesAndThe4DosTail) {
  const std::vector<ParseCase> cases = {
      {"plain and quoted",
       "game.zip A game\r\n\"Dibujo Facil.zip\" Para ni\xA4os\r\n",
       {"game.zip: A game", "Dibujo Facil.zip: Para ni\xF1os"}},
      {"4DOS data after 0x04 dropped", "a.txt Notes\x04\x01\x02 more\r\n", {"a.txt: Notes"}},
      {"a name without description", "a.txt\r\n", {"a.txt:"}},
      {"a quote never closed names nothing", "\"open.zip text\r\nb.zip b\r\n", {"b.zip: b"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shown(ParseDescriptIon(c.bytes)), c.files);
  }
}

TEST(DescriptionCodePage, LettersBetweenLettersMean850AndFramesMean437) {
  struct Case {
    const char* name;
    std::string bytes;
    DosCodePage expected;
  };
  const std::vector<Case> cases = {
      {"plain ASCII", "Hello", DosCodePage::kCp850},
      {"shared accents", "m\xA3sica ni\xA4o", DosCodePage::kCp850},
      {"a frame of 437-only pieces", "\xD5\xCD\xCD\xB8", DosCodePage::kCp437},
      {"capital I acute between letters (850)", "INFORMAC\xD6ON", DosCodePage::kCp850},
      {"capital O acute between letters wins over a frame", "\xD5\xCD\xB8 CANCI\xE0N", DosCodePage::kCp850},
      {"a lone 437 piece beside a letter", "a\xB5", DosCodePage::kCp850},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseDescriptionCodePage(c.bytes), c.expected);
  }
  // The same frame read in each code page: in 437 it is all box pieces and says nothing.
  EXPECT_EQ(ParseFileIdDiz("\xD5\xCD\xCD\xB8\r\nVisor de im\xA0genes\r\n\xD4\xCD\xCD\xBE\r\n"),
            std::vector<std::string>{"Visor de im\xE1genes"});
  EXPECT_EQ(DosLineToWindows1252("\xD5\xCD\xCD\xB8", DosCodePage::kCp850), "\xA9");
  EXPECT_EQ(DosLineToWindows1252("CANCI\xE0N", DosCodePage::kCp850), "CANCI\xD3N");
}

TEST(DescriptionTitle, CutAtAWordToSixtyCharacters) {
  struct Case {
    std::vector<std::string> lines;
    std::string title;
  };
  const std::string sixty(60, 'x');
  const std::vector<Case> cases = {
      {{}, ""},
      {{"Short", "second line"}, "Short"},
      {{sixty}, sixty},
      {{sixty + "y"}, sixty},
      {{"Tetris Espa\xF1ol: el cl\xE1sico de las piezas que caen, con m\xFAsica y tabla de r\xE9"
        "cords"},
       "Tetris Espa\xF1ol: el cl\xE1sico de las piezas que caen, con"},
      {{std::string(30, 'a') + "  " + std::string(40, 'b')}, std::string(30, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string title = TitleOfDescription(c.lines);
    EXPECT_EQ(title, c.title);
    EXPECT_LE(title.size(), 60u);
  }
  EXPECT_EQ(JoinDescription({"one", "two", "three"}), "one two three");
}

TEST(DescribedCatalogLine, NoTextCanBreakItsFieldOrLine) {
  DescribedTitle title;
  title.file_name = "A.ZIP";
  title.title = "Say \";\" then\r\nmore";
  title.system_code = "4";
  title.description = "a \";\"\"; b\n] x";
  title.folder = "\\WIN95\\UTIL";
  title.unzipped_bytes = 2048 * 1024;
  title.zipped_bytes = 0;
  TitleStore store;
  store.AddCatalogLine(CatalogLineOf(title, 1));
  ASSERT_EQ(store.RecordCount(), 1);
  EXPECT_EQ(store.Text(0, TextField::FileName), "A.ZIP");
  EXPECT_EQ(store.Text(0, TextField::Title), "Say ';' then  more");
  EXPECT_EQ(store.Text(0, TextField::Version), "*");
  EXPECT_EQ(store.Text(0, TextField::Subtitle), "*");
  EXPECT_EQ(store.Text(0, TextField::SystemCode), "4");
  EXPECT_EQ(store.Text(0, TextField::Description), "a ';''; b ] x");
  EXPECT_EQ(store.Text(0, TextField::Folder), "\\WIN95\\UTIL");
  EXPECT_EQ(store.Text(0, TextField::Topic), "WIN95\\UTIL");
  EXPECT_EQ(store.Size(0, SizeField::UnzippedKb).Text(), " 2048");
  EXPECT_EQ(store.Size(0, SizeField::ZippedKb).Text(), "n/d");
}

TEST(DescribedFolder, TheDeepestSystemFolderGivesTheCode) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", "0"},
      {"\\JUEGOS", "0"},
      {"\\DOS\\JUEGOS", "1"},
      {"\\msdos", "1"},
      {"\\OS2", "2"},
      {"\\Windows\\Util", "3"},
      {"\\WIN311", "3"},
      {"\\WIN16", "3"},
      {"\\WIN32", "4"},
      {"\\DOS\\WIN95\\JUEGOS", "4"},
      {"\\WIN98", "5"},
      {"\\nt", "6"},
      {"\\WINNT", "6"},
      {"\\WINCE", "7"},
      {"\\LINUX\\DOS", "1"},
      {"\\DOSBOX", "0"},
  };
  for (const auto& [folder, code] : cases) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(SystemCodeOfFolder(folder), code);
  }
  for (const char* name : {"a.zip", "A.LZH", "b.lha", "c.ARJ", "d.rar", "e.7z", "f.CAB", "g.arc"}) {
    EXPECT_TRUE(IsArchiveName(name)) << name;
  }
  for (const char* name : {"a.txt", "zip", "a.zip.txt", "FILE_ID.DIZ", "a.exe"}) {
    EXPECT_FALSE(IsArchiveName(name)) << name;
  }
}

}  // namespace
}  // namespace qob
