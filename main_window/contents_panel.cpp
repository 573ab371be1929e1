/*
 * Builds the texts of the F3 contents panel. The main text has a heading with the entry count, one
 * line per entry up to kContentsPanelEntries, and a ruled read-me section whose prose WrapProse
 * wraps, with notes when the read-me is missing, unreadable or cut. ContentsPanelFailure and
 * ContentsPanelReading give the panel's two other states. Every shown phrase passes through Tr.
 */
#include "main_window/contents_panel.h"

#include <QList>
#include <QStringView>
#include <algorithm>

#include "status_screen/text.h"
#include "translations/error_text.h"

namespace qob {
namespace {

constexpr SourceText kHeading = QOB_TEXT("ContentsPanel", "Contenido de %1 (%2)");
constexpr SourceText kOneEntry = QOB_TEXT("ContentsPanel", "1 entrada");
constexpr SourceText kEntries = QOB_TEXT("ContentsPanel", "%1 entradas");
constexpr SourceText kMoreEntries = QOB_TEXT("ContentsPanel", "  … y %1 entradas más");
constexpr SourceText kNotInstalled = QOB_TEXT("ContentsPanel", "  (no se instala: %1)");
constexpr SourceText kNoReadme =
    QOB_TEXT("ContentsPanel", "No hay FILE_ID.DIZ, LEEME.TXT, LEAME.TXT ni README.TXT en el archivo.");
// The rule holds no words, so it is not translated.
const QString kReadmeRule = QStringLiteral("── %1 ");
constexpr SourceText kCut = QOB_TEXT("ContentsPanel", "[Texto cortado: se muestran los primeros %1 bytes de %2.]");
constexpr SourceText kCannotRead = QOB_TEXT("ContentsPanel", "No se puede leer %1: %2");
constexpr SourceText kReading = QOB_TEXT("ContentsPanel", "Leyendo %1…");

// Passing the size converts the whole string, not just the part before a first NUL byte.
QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Box drawing (U+2500-U+257F) and block elements (U+2580-U+259F): the pictures of DOS read-mes and FILE_ID.DIZ.
bool Draws(QStringView line) {
  // A single character in the range is enough to keep the whole line unwrapped.
  return std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() >= 0x2500 && c.unicode() <= 0x259F; });
}

}  // namespace

QString WrapProse(const QString& text, int columns) {
  // A columns value of zero or less returns the text unchanged, which also keeps the division
  // below from dividing by zero.
  if (columns <= 0) return text;
  QString wrapped;
  wrapped.reserve(text.size() + text.size() / columns + 1);
  // A trailing newline yields an empty last piece, so joining the pieces with newlines restores
  // it.
  const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) wrapped += QLatin1Char('\n');
    QStringView rest = lines[i];
    if (Draws(rest)) {
      wrapped += rest;
      continue;
    }
    while (rest.size() > columns) {
      // Looking at columns + 1 characters counts a blank just past the limit. With columns 10,
      // "abcdefghij klm" breaks into "abcdefghij" and "klm".
      qsizetype cut = rest.left(columns + 1).lastIndexOf(QLatin1Char(' '));
      // If no blank appears after the first character, the line is cut hard at columns.
      if (cut <= 0) cut = columns;  // one word wider than the panel
      QStringView head = rest.left(cut);
      while (!head.isEmpty() && head.back() == QLatin1Char(' ')) head.chop(1);
      wrapped += head;
      wrapped += QLatin1Char('\n');
      // Blanks at the break are dropped, so the next line never starts with one.
      rest = rest.mid(cut);
      while (!rest.isEmpty() && rest.front() == QLatin1Char(' ')) rest = rest.mid(1);
    }
    wrapped += rest;
  }
  return wrapped;
}

QString ContentsPanelText(const QString& archive_name, const ArchiveContents& contents, int columns) {
  // A listing error replaces the whole panel with the failure text.
  if (contents.listing.error) return ContentsPanelFailure(archive_name, ReasonText(*contents.listing.error));
  const std::vector<ArchiveEntryInfo>& entries = contents.listing.entries;
  QString text =
      Tr(kHeading).arg(archive_name, entries.size() == 1 ? Tr(kOneEntry) : Tr(kEntries).arg(entries.size())) +
      QStringLiteral("\n\n");
  for (std::size_t i = 0; i < entries.size() && i < kContentsPanelEntries; ++i) {
    const ArchiveEntryInfo& entry = entries[i];
    // Sizes are right-aligned in 10 columns; folders show no size.
    text += QStringLiteral("%1  %2  %3")
                .arg(entry.folder ? QString() : QString::number(entry.size), 10)
                .arg(Utf8(DosDateTimeText(entry.dos_date, entry.dos_time)), Utf8(entry.name));
    if (!entry.refusal.empty()) text += Tr(kNotInstalled).arg(Utf8(entry.refusal));
    text += QLatin1Char('\n');
  }
  // With 520 entries, 500 are listed and "… y 20 entradas más" follows.
  if (entries.size() > kContentsPanelEntries)
    text += Tr(kMoreEntries).arg(entries.size() - kContentsPanelEntries) + QLatin1Char('\n');
  text += QLatin1Char('\n');
  if (!contents.readme) return text + Tr(kNoReadme);
  // contents.readme is an index into entries.
  const ArchiveEntryInfo& readme = entries[*contents.readme];
  const QString rule = kReadmeRule.arg(Utf8(readme.name));
  // The rule is padded with ─ to 60 characters, and never fewer than 4: "LEEME.TXT" gives a
  // 13-character rule plus 47 dashes.
  text += rule + QString(std::max<qsizetype>(4, 60 - rule.size()), QChar(0x2500)) + QStringLiteral("\n\n");
  // A read-me that cannot be read shows its reason in place of the text.
  if (contents.readme_text.error) return text + ReasonText(*contents.readme_text.error);
  text += WrapProse(Utf8(contents.readme_text.text), columns);
  if (contents.readme_text.cut) {
    // A blank line always separates the cut note from the text.
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    text += QLatin1Char('\n') + Tr(kCut).arg(contents.readme_text.shown_bytes).arg(readme.size);
  }
  return text;
}

QString ContentsPanelFailure(const QString& archive_name, const QString& reason) {
  return Tr(kCannotRead).arg(archive_name, reason);
}

QString ContentsPanelReading(const QString& archive_name) {
  return Tr(kReading).arg(archive_name);
}

}  // namespace qob
