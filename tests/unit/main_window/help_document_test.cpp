/*
 * Tests turning RTF into a QTextDocument and loading the help file from disk. One test parses an
 * RTF string with ReadRtf, builds the document with BuildHelpDocument, and checks character
 * formats, paragraph formats and a table. The others go through LoadHelpDocument and
 * ReadRtfFileBytes on temporary files. They check the reason given for each refused file, that a
 * refused load leaves the document's text as it was, and that a FIFO or device returns at once
 * instead of blocking. The shipped help file from the source tree is also loaded.
 */
#include "main_window/help/help_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFont>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <system_error>

#include "help_reader/rtf_file.h"
#include "help_reader/rtf_reader.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

// Fonts need a GUI application; the builder draws nothing, so no display is needed.
[[maybe_unused]] const auto* const kApplication = testing::AddQtApplication<QGuiApplication>(true);

// Returns the format of the first fragment whose text equals text exactly, or nullopt. A run that
// Qt merged with neighbours of the same format will not match.
std::optional<QTextCharFormat> FormatOf(const QTextDocument& document, const QString& text) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().text() == text) return it.fragment().charFormat();
    }
  }
  return std::nullopt;
}

// Returns an invalid block when no block starts with text.
QTextBlock BlockStartingWith(const QTextDocument& document, const QString& text) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block.text().startsWith(text)) return block;
  }
  return {};
}

TEST(HelpDocumentTest, BuildsFormatsBlocksAndTables) {
  // The sample has bold text, red from colour table entry 1, font f1 at \fs32, a superscript, a
  // centred paragraph with a left indent and space after, and an item whose bullet is Symbol-font
  // \'b7 in \pntext. It ends with a table whose rows hold one and three cells.
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}"
      "{\\f2\\fnil\\fcharset2 Symbol;}}{\\colortbl;\\red255\\green0\\blue0;}"
      "Normal {\\b negrita} {\\cf1 roja} {\\f1\\fs32 grande}{\\super 2}\\par"
      "\\pard\\qc\\li300\\sa150 centrado\\line sigue\\par"
      "\\pard\\fi-300\\li300{\\pntext\\f2\\'b7\\tab}punto\\par"
      "\\trowd\\pard\\intbl A\\cell\\row\\trowd\\pard\\intbl B\\cell {\\i C}\\cell D\\cell\\row"
      "\\pard fin\\par}";
  QTextDocument document;
  const RtfReadResult read = ReadRtf(rtf);
  ASSERT_TRUE(read.ok());
  BuildHelpDocument(read.document, document);

  // The \line shows as a line feed here. Row 0 holds A and two empty cells, which gives "A\n\n\n".
  EXPECT_EQ(document.toPlainText().toStdString(),
            "Normal negrita roja grande2\ncentrado\nsigue\n•\tpunto\nA\n\n\nB\nC\nD\nfin");
  const auto bold = FormatOf(document, "negrita");
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->fontWeight(), QFont::Bold);
  EXPECT_FALSE(FormatOf(document, "Normal ")->font().bold());
  EXPECT_EQ(FormatOf(document, "roja")->foreground().color(), QColor(255, 0, 0));
  const auto big = FormatOf(document, "grande");
  // \fs32 counts half-points, so 16 points.
  EXPECT_EQ(big->fontPointSize(), 16.0);
  EXPECT_EQ(big->fontFamilies().toStringList(), QStringList{"Arial"});
  EXPECT_EQ(FormatOf(document, "2")->verticalAlignment(), QTextCharFormat::AlignSuperScript);
  // The bullet came from the Symbol font, already translated: it must not ask for that font again.
  EXPECT_TRUE(FormatOf(document, QString::fromUtf8("•\t"))->fontFamilies().toStringList().isEmpty());

  const QTextBlock centred = BlockStartingWith(document, "centrado");
  ASSERT_TRUE(centred.isValid());
  EXPECT_EQ(centred.text(), QString::fromUtf8("centrado\u2028sigue"));  // a line break, not a new paragraph
  EXPECT_EQ(centred.blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(centred.blockFormat().leftMargin(), 20.0);  // 300 twips at 15 twips a pixel
  // \sa150 at 15 twips a pixel gives 10.
  EXPECT_EQ(centred.blockFormat().bottomMargin(), 10.0);
  const QTextBlock item = BlockStartingWith(document, QString::fromUtf8("•"));
  // \fi-300 gives a first-line indent of -20 pixels.
  EXPECT_EQ(item.blockFormat().textIndent(), -20.0);
  EXPECT_EQ(BlockStartingWith(document, "Normal").blockFormat().alignment(), Qt::AlignLeft);

  QTextTable* table = nullptr;
  // Keeps the cast of the last child frame; the document is expected to hold just this one table.
  for (QTextFrame* frame : document.rootFrame()->childFrames()) table = qobject_cast<QTextTable*>(frame);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  // The table takes the longer row's three columns, so row 0 is padded with empty cells, as the
  // check below shows.
  EXPECT_EQ(table->columns(), 3);
  EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), "A");
  EXPECT_EQ(table->cellAt(0, 2).firstCursorPosition().block().text(), "");
  const QTextTableCell c = table->cellAt(1, 1);
  EXPECT_EQ(c.firstCursorPosition().block().text(), "C");
  EXPECT_TRUE(c.firstCursorPosition().block().begin().fragment().charFormat().fontItalic());
}

class HelpFileTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    return testing::WriteFile(dir_ / name, bytes);
  }

  testing::TempFolder temp_;
  const std::filesystem::path dir_ = temp_.path();
};

TEST_F(HelpFileTest, RefusesWhatItCannotShowAndLeavesTheDocumentAlone) {
  // Exactly at the limit still loads: the padding is binary data the reader skips.
  const std::string head = "{\\rtf1 limite\\bin";
  // Builds a file of exactly kMaxRtfBytes: a \bin count equal to the limit, then NUL padding and
  // one byte for the closing brace.
  std::string at_limit = head + std::to_string(kMaxRtfBytes) + " ";
  at_limit += std::string(kMaxRtfBytes - at_limit.size() - 1, '\0') + "}";
  ASSERT_EQ(at_limit.size(), kMaxRtfBytes);

  struct Case {
    const char* name;
    std::filesystem::path file;
    std::string reason;
  };
  const std::vector<Case> refused = {
      {"missing file", dir_ / "qobmenu.rtf", std::generic_category().message(ENOENT)},
      {"a folder", dir_, "not a regular file"},
      {"plain text", Write("texto.rtf", "Esto no es un documento RTF."), std::string(kRtfNotRtfReason)},
      {"empty file", Write("vacio.rtf", ""), std::string(kRtfNotRtfReason)},
      {"one byte over 8 MiB", Write("grande.rtf", at_limit + " "), std::string(kRtfTooLargeReason)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    QTextDocument document;
    // With "previo" set first, unchanged text after a refusal shows the document was not cleared.
    document.setPlainText("previo");
    const std::optional<Error> error = LoadHelpDocument(c.file, document);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, c.file);
    EXPECT_EQ(error->reason, c.reason);
    EXPECT_EQ(document.toPlainText(), "previo");
  }

  QTextDocument document;
  document.setPlainText("previo");
  // No error means success; only "limite" is left as text because the binary run is skipped.
  EXPECT_FALSE(LoadHelpDocument(Write("limite.rtf", at_limit), document).has_value());
  EXPECT_EQ(document.toPlainText(), "limite");
}

TEST_F(HelpFileTest, LoadsTheMenusHelpDocument) {
  QTextDocument document;
  // The help file comes from the assets folder under QOB_SOURCE_DIR; an empty optional means it
  // loaded.
  ASSERT_FALSE(LoadHelpDocument(std::filesystem::path(QOB_SOURCE_DIR) / "assets" / "qobmenu.rtf", document));
  const QString text = document.toPlainText();
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("Ayuda del menú del CD-ROM\n"))) << text.left(80).toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("Muestra la lista de categorías")));
  // Bold is accepted either on the block's character format or on the title fragment's weight.
  EXPECT_TRUE(BlockStartingWith(document, QString::fromUtf8("Ayuda del menú")).charFormat().font().bold() ||
              FormatOf(document, QString::fromUtf8("Ayuda del menú del CD-ROM"))->fontWeight() == QFont::Bold);
}

// The help document follows the catalog's rule: only a regular file is read, and opening never blocks.
TEST_F(HelpFileTest, ReadsOnlyARegularFileAndNeverBlocks) {
  const std::filesystem::path fifo = dir_ / "fifo.rtf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Both links are followed: a link to a device or to a FIFO must count as not a regular file.
  std::filesystem::create_symlink("/dev/zero", dir_ / "zero.rtf");
  std::filesystem::create_symlink(fifo, dir_ / "fifo-link.rtf");
  const std::filesystem::path large = Write("sparse.rtf", "");
  // resize_file makes the file one byte over the limit without writing data, so it can be refused
  // by size alone.
  std::filesystem::resize_file(large, kMaxRtfBytes + 1);
  struct Case {
    std::filesystem::path file;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {fifo, "not a regular file"},
      {dir_ / "zero.rtf", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir_ / "fifo-link.rtf", "not a regular file"},
      {dir_, "not a regular file"},
      {large, "larger than 8 MiB"},
      {dir_ / "none.rtf", std::generic_category().message(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    std::string bytes = "left over";
    // The read runs on another thread so that an open that blocks can be noticed rather than hang
    // the test.
    auto read = std::async(std::launch::async, [&] { return ReadRtfFileBytes(c.file, bytes); });
    if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the read blocked";
      // Opening the FIFO for writing releases a reader stuck in open.
      std::ofstream writer(fifo);  // lets a blocked open of the FIFO go on, so the test can end
    }
    EXPECT_EQ(read.get(), c.reason);
    // A refused read leaves bytes empty, and "left over" is gone.
    EXPECT_EQ(bytes, "");
    QTextDocument document;
    EXPECT_TRUE(LoadHelpDocument(c.file, document).has_value());
  }
  std::string bytes;
  // nullopt means success, and bytes then hold the whole file.
  EXPECT_EQ(ReadRtfFileBytes(Write("ok.rtf", "{\\rtf1 x}"), bytes), std::nullopt);
  EXPECT_EQ(bytes, "{\\rtf1 x}");
}

}  // namespace
}  // namespace qob
