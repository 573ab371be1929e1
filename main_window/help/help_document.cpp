#include "main_window/help/help_document.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTextTable>
#include <QTextTableFormat>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <variant>

#include "help_reader/rtf_file.h"
#include "help_reader/rtf_reader.h"

namespace qob {
namespace {

// Twips to the pixels the text layout counts in (96 per inch, as on the screens the menu was made for).
qreal Pixels(std::int32_t twips) {
  return twips / 15.0;
}

QColor ToQColor(const RtfColor& color) {
  return QColor(color.red, color.green, color.blue);
}

QTextCharFormat CharFormat(const RtfCharFormat& format, const RtfDocument& document) {
  QTextCharFormat out;
  out.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
  out.setFontItalic(format.italic);
  out.setFontUnderline(format.underline);
  out.setFontStrikeOut(format.strike);
  switch (format.vertical_align) {
    case RtfVerticalAlign::kNormal:
      out.setVerticalAlignment(QTextCharFormat::AlignNormal);
      break;
    case RtfVerticalAlign::kSuperscript:
      out.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
      break;
    case RtfVerticalAlign::kSubscript:
      out.setVerticalAlignment(QTextCharFormat::AlignSubScript);
      break;
  }
  out.setFontPointSize(format.size_half_points / 2.0);
  if (format.font >= 0 && static_cast<std::size_t>(format.font) < document.fonts.size()) {
    const RtfFont& font = document.fonts[static_cast<std::size_t>(format.font)];
    if (!font.name.empty() && !font.symbolic) out.setFontFamilies(QStringList{QString::fromStdString(font.name)});
    // The named fonts of a Windows machine are seldom installed here; the family keeps the look close.
    switch (font.family) {
      case RtfFontFamily::kRoman:
        out.setFontStyleHint(QFont::Serif);
        break;
      case RtfFontFamily::kSwiss:
        out.setFontStyleHint(QFont::SansSerif);
        break;
      case RtfFontFamily::kModern:
        out.setFontStyleHint(QFont::Monospace);
        break;
      case RtfFontFamily::kScript:
        out.setFontStyleHint(QFont::Cursive);
        break;
      case RtfFontFamily::kDecorative:
        out.setFontStyleHint(QFont::Decorative);
        break;
      case RtfFontFamily::kAny:
        break;
    }
  }
  if (format.foreground) out.setForeground(QBrush(ToQColor(*format.foreground)));
  if (format.background) out.setBackground(QBrush(ToQColor(*format.background)));
  return out;
}

QTextBlockFormat BlockFormat(const RtfParagraphFormat& format) {
  QTextBlockFormat out;
  switch (format.alignment) {
    case RtfAlignment::kLeft:
      out.setAlignment(Qt::AlignLeft);
      break;
    case RtfAlignment::kCenter:
      out.setAlignment(Qt::AlignHCenter);
      break;
    case RtfAlignment::kRight:
      out.setAlignment(Qt::AlignRight);
      break;
    case RtfAlignment::kJustify:
      out.setAlignment(Qt::AlignJustify);
      break;
  }
  out.setLeftMargin(Pixels(format.left_indent));
  out.setRightMargin(Pixels(format.right_indent));
  out.setTextIndent(Pixels(format.first_line_indent));
  out.setTopMargin(Pixels(format.space_before));
  out.setBottomMargin(Pixels(format.space_after));
  if (format.first_line_indent < 0) {
    // A hanging first line holds a list label and a tab that reaches the paragraph's indent, as in the word
    // processors; the tab positions count from the start of the first line.
    out.setTabPositions({QTextOption::Tab(-Pixels(format.first_line_indent), QTextOption::LeftTab)});
  }
  return out;
}

QString RunText(const std::string& text) {
  QString out = QString::fromStdString(text);
  out.replace(QChar('\n'), QChar(QChar::LineSeparator));
  return out;
}

// `reuse_block` tells whether the cursor stands in an empty block that the paragraph should take over.
void AppendParagraph(QTextCursor& cursor, const RtfParagraph& paragraph, const RtfDocument& document,
                     bool reuse_block) {
  const QTextCharFormat mark = CharFormat(paragraph.mark_format, document);
  if (reuse_block) {
    cursor.setBlockFormat(BlockFormat(paragraph.format));
    cursor.setBlockCharFormat(mark);
  } else {
    cursor.insertBlock(BlockFormat(paragraph.format), mark);
  }
  for (const RtfRun& run : paragraph.runs) cursor.insertText(RunText(run.text), CharFormat(run.format, document));
}

void AppendTable(QTextCursor& cursor, const RtfTable& table, const RtfDocument& document) {
  QTextTableFormat format;
  format.setCellPadding(3);
  format.setCellSpacing(0);
  format.setBorder(1);
  format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setBorderCollapse(true);
  QTextTable* grid = cursor.insertTable(static_cast<int>(table.rows.size()), table.columns, format);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& cells = table.rows[r].cells;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      QTextCursor cell_cursor = grid->cellAt(static_cast<int>(r), static_cast<int>(c)).firstCursorPosition();
      bool first = true;
      for (const RtfParagraph& paragraph : cells[c].paragraphs) {
        AppendParagraph(cell_cursor, paragraph, document, first);
        first = false;
      }
    }
  }
  cursor.movePosition(QTextCursor::End);
}

}  // namespace

void BuildHelpDocument(const RtfDocument& rtf, QTextDocument& document) {
  document.clear();
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  // The document's own first block, and the empty block that always follows a table, take the next paragraph;
  // anywhere else a paragraph opens a block of its own.
  bool reuse_block = true;
  for (const RtfBlock& block : rtf.blocks) {
    if (const auto* paragraph = std::get_if<RtfParagraph>(&block)) {
      AppendParagraph(cursor, *paragraph, rtf, reuse_block);
      reuse_block = false;
    } else {
      AppendTable(cursor, std::get<RtfTable>(block), rtf);
      reuse_block = true;
    }
  }
  cursor.endEditBlock();
}

std::optional<Error> LoadHelpDocument(const std::filesystem::path& file, QTextDocument& document) {
  RtfReadResult result = ReadRtfFile(file);
  if (result.error) return result.error;
  BuildHelpDocument(result.document, document);
  return std::nullopt;
}

}  // namespace qob
