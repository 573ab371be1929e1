// Documents saved by real word processors (pandoc 2.17, LibreOffice 7.4) and the menu's own help document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "help_reader/rtf_reader.h"

namespace qob {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  // Binary mode keeps line endings byte for byte, which the exact comparison with the .txt
  // fixtures needs.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::filesystem::path kFixtures = std::filesystem::path(QOB_FIXTURES_DIR) / "rtf";

RtfDocument ReadFixture(const std::string& name) {
  const RtfReadResult result = ReadRtf(ReadBytes(kFixtures / name));
  // EXPECT rather than ASSERT, so a failed read is reported yet the document is still returned for
  // the checks that follow.
  EXPECT_TRUE(result.ok()) << name;
  EXPECT_FALSE(result.document.truncated) << name;
  return result.document;
}

const RtfRun* FindRun(const RtfParagraph& paragraph, std::string_view text, const RtfParagraph** owner) {
  for (const RtfRun& run : paragraph.runs) {
    if (run.text.find(text) != std::string::npos) {
      // owner is written only when a run is found, so a caller's pointer keeps its old value on a
      // miss.
      if (owner != nullptr) *owner = &paragraph;
      return &run;
    }
  }
  return nullptr;
}

// The first run, in document order and table cells included, whose text contains `text`.

const RtfRun* FindRun(const RtfDocument& document, std::string_view text, const RtfParagraph** owner = nullptr) {
  for (const RtfBlock& block : document.blocks) {
    // Paragraphs are searched directly, and any block that is not a paragraph is taken as a table
    // and searched cell by cell.
    if (const auto* paragraph = std::get_if<RtfParagraph>(&block)) {
      if (const RtfRun* run = FindRun(*paragraph, text, owner)) return run;
      continue;
    }
    for (const RtfTableRow& row : std::get<RtfTable>(block).rows) {
      for (const RtfTableCell& cell : row.cells) {
        for (const RtfParagraph& paragraph : cell.paragraphs) {
          if (const RtfRun* run = FindRun(paragraph, text, owner)) return run;
        }
      }
    }
  }
  return nullptr;
}

TEST(RtfFixtureTest, PlainTextMatchesWhatTheWriterShows) {
  for (const char* name : {"pandoc_guia", "libreoffice_guia", "libreoffice_carta"}) {
    SCOPED_TRACE(name);
    const RtfDocument document = ReadFixture(std::string(name) + ".rtf");
    // The plain text must equal the .txt fixture exactly, including its line endings.
    EXPECT_EQ(RtfPlainText(document), ReadBytes(kFixtures / (std::string(name) + ".txt")));
  }
}

TEST(RtfFixtureTest, FormatsOfRealDocuments) {
  const RtfDocument pandoc = ReadFixture("pandoc_guia.rtf");
  const RtfParagraph* item = nullptr;
  ASSERT_NE(FindRun(pandoc, "CD-ROM"), nullptr);
  EXPECT_TRUE(FindRun(pandoc, "CD-ROM")->format.bold);
  EXPECT_TRUE(FindRun(pandoc, "shareware")->format.italic);
  EXPECT_TRUE(FindRun(pandoc, "modo")->format.strike);
  ASSERT_NE(FindRun(pandoc, "Juegos, utilidades", &item), nullptr);
  // A left indent of 360 with a first-line indent of -360 puts the first line at 0, a hanging
  // indent: the list mark sits at the margin and wrapped lines start at 360.
  EXPECT_EQ(item->format.left_indent, 360);
  EXPECT_EQ(item->format.first_line_indent, -360);
  EXPECT_TRUE(FindRun(pandoc, "http://www.ejemplo.es/")->format.underline);

  const RtfDocument carta = ReadFixture("libreoffice_carta.rtf");
  const RtfParagraph* heading = nullptr;
  ASSERT_NE(FindRun(carta, "Novedades", &heading), nullptr);
  EXPECT_EQ(heading->format.alignment, RtfAlignment::kCenter);
  EXPECT_EQ(FindRun(carta, "Novedades")->format.foreground, (RtfColor{0x80, 0, 0}));
  const RtfParagraph* date = nullptr;
  ASSERT_NE(FindRun(carta, "Madrid", &date), nullptr);
  EXPECT_EQ(date->format.alignment, RtfAlignment::kRight);
  EXPECT_TRUE(FindRun(carta, "300 programas")->format.bold);
  EXPECT_TRUE(FindRun(carta, "utilidades")->format.underline);
  EXPECT_EQ(FindRun(carta, "Windows 95")->format.foreground, (RtfColor{0, 0, 0xFF}));
  EXPECT_TRUE(FindRun(carta, "Sección")->format.bold);
  const RtfParagraph* formula = nullptr;
  ASSERT_NE(FindRun(carta, "O y E=mc", &formula), nullptr);
  std::vector<RtfVerticalAlign> twos;
  // Only runs whose whole text is "2" are collected, in reading order, so the formula must yield a
  // subscript two followed by a superscript two.
  for (const RtfRun& run : formula->runs) {
    if (run.text == "2") twos.push_back(run.format.vertical_align);
  }
  EXPECT_EQ(twos, (std::vector{RtfVerticalAlign::kSubscript, RtfVerticalAlign::kSuperscript}));
}

TEST(RtfFixtureTest, TheMenusHelpDocumentReadsWhole) {
  // The help document is read from the assets folder of the source tree, not from the fixtures.
  const RtfReadResult result = ReadRtf(ReadBytes(std::filesystem::path(QOB_SOURCE_DIR) / "assets" / "qobmenu.rtf"));
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result.document.truncated);
  const std::string text = RtfPlainText(result.document);
  for (const char* expected :
       {"Ayuda del menú del CD-ROM\n", "•\tPulse F2 para ver la lista de categorías", "Esc\tCierra esta ayuda",
        "F1\tMuestra esta ayuda\n", "Windows 95 y Windows 98.", "destino C:\\ seguido",
        "F3\tMuestra el contenido del archivo del título elegido y su texto de presentación\n",
        "•\tCon un título elegido, pulse F3 para ver qué contiene su archivo (ficheros, tamaños y fechas)"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  int tables = 0;
  // Only top-level blocks are counted, so the help document must hold exactly one table outside
  // any other.
  for (const RtfBlock& block : result.document.blocks) tables += std::holds_alternative<RtfTable>(block) ? 1 : 0;
  EXPECT_EQ(tables, 1);
}

}  // namespace
}  // namespace qob
