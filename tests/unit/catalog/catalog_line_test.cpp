#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/title_store.h"

namespace qob {
namespace {

struct Expected {
  std::string file_name, title, version, subtitle, system_code, description, folder, unzipped, zipped, topic;
};

Expected Read(std::string_view line) {
  TitleStore store;
  store.AddCatalogLine(line);
  auto text = [&](TextField f) { return std::string(store.Text(0, f)); };
  return {text(TextField::FileName),
          text(TextField::Title),
          text(TextField::Version),
          text(TextField::Subtitle),
          text(TextField::SystemCode),
          text(TextField::Description),
          text(TextField::Folder),
          store.Size(0, SizeField::UnzippedKb).Text(),
          store.Size(0, SizeField::ZippedKb).Text(),
          text(TextField::Topic)};
}

void ExpectRecord(std::string_view line, const Expected& want) {
  SCOPED_TRACE(std::string(line));
  Expected got = Read(line);
  EXPECT_EQ(got.file_name, want.file_name);
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.version, want.version);
  EXPECT_EQ(got.subtitle, want.subtitle);
  EXPECT_EQ(got.system_code, want.system_code);
  EXPECT_EQ(got.description, want.description);
  EXPECT_EQ(got.folder, want.folder);
  EXPECT_EQ(got.unzipped, want.unzipped);
  EXPECT_EQ(got.zipped, want.zipped);
  EXPECT_EQ(got.topic, want.topic);
}

const Expected kAllMissing{"*", "*", "*", "*", "*", "*", "*", "*", "*", "*"};

std::string Line(std::string system = "\"3\"", std::string sizes = "1536000;614400",
                 std::string topic = "\"[22] UTILIDADES\"") {
  return "17;\"EDITOR.ZIP\";\"Editor de textos\";\"2.1\";\"Incluye manual\";\"x\";" + system +
         ";\"Editor de textos con resaltado de sintaxis.\";\"x\";0;\"\\UTIL\\WIN\";\"x\";0;" + sizes + ";" + topic;
}

const Expected kWorked{"EDITOR.ZIP",  "Editor de textos",
                       "2.1",         "Incluye manual",
                       "3",           "Editor de textos con resaltado de sintaxis.",
                       "\\UTIL\\WIN", " 1500",
                       " 600",        "UTILIDADES"};

TEST(AddCatalogLine, WorkedExampleGivesEveryField) {
  ExpectRecord(Line(), kWorked);
}

TEST(AddCatalogLine, LinesWithoutTheLayoutKeepStars) {
  ExpectRecord("", kAllMissing);
  ExpectRecord("no separators at all, just words", kAllMissing);
}

TEST(AddCatalogLine, AFieldCountsOnlyWhenItsSeparatorIsPresent) {
  Expected want = kAllMissing;
  want.file_name = "A.ZIP";
  want.title = "Title";
  // Ends right after the closing quote of field 3: no `";"` after the version.
  ExpectRecord("1;\"A.ZIP\";\"Title\";\"1.0\"", want);
}

TEST(AddCatalogLine, EmptyQuotedFieldIsEmptyNotStar) {
  std::string line = Line();
  line.replace(line.find("\"2.1\""), 5, "\"\"");
  Expected want = kWorked;
  want.version = "";
  ExpectRecord(line, want);
}

TEST(AddCatalogLine, OnlySystemCodeLosesItsBlanks) {
  std::string line = Line("\"  4  \"");
  line.replace(line.find("\"Editor de textos\""), 18, "\" Editor \"");
  Expected want = kWorked;
  want.system_code = "4";
  want.title = " Editor ";
  ExpectRecord(line, want);
  Expected tab = kWorked;
  tab.system_code = "\t4";  // tabs are not blanks
  ExpectRecord(Line("\"\t4 \""), tab);
}

TEST(AddCatalogLine, SizesBecomeKilobytesOrNd) {
  struct Case {
    std::string field;
    std::string kb;
  };
  const std::vector<Case> cases = {
      {"0", "n/d"},
      {"", "n/d"},
      {"abc", "n/d"},
      {"-5", "n/d"},
      {"1023", " 0"},
      {"1024", " 1"},
      {"2047", " 1"},
      {" 2048 ", " 2"},
      {"0.5", " 0"},
      {"2048.9xyz", " 2"},
      {"-0", "n/d"},
      {"+4096", " 4"},
      {"5000000000", " 4882812"},
      {"1099511627776", " 1073741824"},
      {"99999999999999999999999999999", " 18014398509481983"},
  };
  for (const Case& c : cases) {
    Expected want = kWorked;
    want.unzipped = c.kb;
    want.zipped = c.kb;
    ExpectRecord(Line("\"3\"", c.field + ";" + c.field), want);
  }
}

TEST(AddCatalogLine, TopicIsTextAfterFirstMarkerLessLastCharacter) {
  struct Case {
    std::string field15;
    std::string topic;
  };
  const std::vector<Case> cases = {
      {"\"[22] UTILIDADES\"", "UTILIDADES"},
      {"\"[22] \"", ""},  // nothing before the closing quote
      {"\"[22] \"", ""},
      {"\"[1] A] B\"", "A] B"},                    // only the first marker counts
      {"\"[22] JUEGOS\" extra", "JUEGOS\" extr"},  // text after the quote stays, less its last character
      {"\"no marker\"", "*"},
      {"\"[22] ", ""},  // ends in the marker: empty, by our choice
  };
  for (const Case& c : cases) {
    Expected want = kWorked;
    want.topic = c.topic;
    ExpectRecord(Line("\"3\"", "1536000;614400", c.field15), want);
  }
  Expected want = kWorked;
  want.topic = "*";
  ExpectRecord(Line().substr(0, Line().rfind(';') + 1), want);  // ends after field 14 and its semicolon
}

TEST(AddCatalogLine, EmptyLeadingFieldReadsLikeAnyOther) {
  ExpectRecord(Line().substr(2), kWorked);
}

TEST(AddCatalogLine, LineStartingAtFieldOneShiftsTheFields) {
  Expected got = Read(Line().substr(3));  // begins with the quote of field 1
  EXPECT_EQ(got.file_name, "Editor de textos");
  EXPECT_EQ(got.title, "2.1");
  EXPECT_EQ(got.version, "Incluye manual");
  EXPECT_EQ(got.subtitle, "x");
  EXPECT_EQ(got.system_code, "Editor de textos con resaltado de sintaxis.");
}

TEST(AddCatalogLine, AdvanceAppliesAfterAFailedSearch) {
  // Field 8 lacks its `";`: step 8 fails, and step 9 still cuts one character (advance 2 from p = 0).
  std::string line = "1;\"F\";\"T\";\"V\";\"S\";\"x\";\"4\";\"D\";\"x\"";
  Expected got = Read(line);
  EXPECT_EQ(got.description, "D");
  EXPECT_EQ(got.folder, "*");
  EXPECT_EQ(got.unzipped, "*");
  EXPECT_EQ(got.topic, "*");
}

}  // namespace
}  // namespace qob
