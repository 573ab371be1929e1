#include "main_window/contents_panel.h"

#include <algorithm>

namespace qob {
namespace {

const QString kHeading = QStringLiteral("Contenido de %1 (%2)");
const QString kOneEntry = QStringLiteral("1 entrada");
const QString kEntries = QStringLiteral("%1 entradas");
const QString kMoreEntries = QStringLiteral("  … y %1 entradas más");
const QString kNotInstalled = QStringLiteral("  (no se instala: %1)");
const QString kNoReadme = QStringLiteral("No hay FILE_ID.DIZ, LEEME.TXT, LEAME.TXT ni README.TXT en el archivo.");
const QString kReadmeRule = QStringLiteral("── %1 ");
const QString kCut = QStringLiteral("[Texto cortado: se muestran los primeros %1 bytes de %2.]");
const QString kCannotRead = QStringLiteral("No se puede leer %1: %2");
const QString kReading = QStringLiteral("Leyendo %1…");

QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString ContentsPanelText(const QString& archive_name, const ArchiveContents& contents) {
  if (contents.listing.error) return ContentsPanelFailure(archive_name, Utf8(contents.listing.error->reason));
  const std::vector<ArchiveEntryInfo>& entries = contents.listing.entries;
  QString text = kHeading.arg(archive_name, entries.size() == 1 ? kOneEntry : kEntries.arg(entries.size())) +
                 QStringLiteral("\n\n");
  for (std::size_t i = 0; i < entries.size() && i < kContentsPanelEntries; ++i) {
    const ArchiveEntryInfo& entry = entries[i];
    text += QStringLiteral("%1  %2  %3")
                .arg(entry.folder ? QString() : QString::number(entry.size), 10)
                .arg(Utf8(DosDateTimeText(entry.dos_date, entry.dos_time)), Utf8(entry.name));
    if (!entry.refusal.empty()) text += kNotInstalled.arg(Utf8(entry.refusal));
    text += QLatin1Char('\n');
  }
  if (entries.size() > kContentsPanelEntries)
    text += kMoreEntries.arg(entries.size() - kContentsPanelEntries) + QLatin1Char('\n');
  text += QLatin1Char('\n');
  if (!contents.readme) return text + kNoReadme;
  const ArchiveEntryInfo& readme = entries[*contents.readme];
  const QString rule = kReadmeRule.arg(Utf8(readme.name));
  text += rule + QString(std::max<qsizetype>(4, 60 - rule.size()), QChar(0x2500)) + QStringLiteral("\n\n");
  if (contents.readme_text.error) return text + Utf8(contents.readme_text.error->reason);
  text += Utf8(contents.readme_text.text);
  if (contents.readme_text.cut) {
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    text += QLatin1Char('\n') + kCut.arg(contents.readme_text.shown_bytes).arg(readme.size);
  }
  return text;
}

QString ContentsPanelFailure(const QString& archive_name, const QString& reason) {
  return kCannotRead.arg(archive_name, reason);
}

QString ContentsPanelReading(const QString& archive_name) {
  return kReading.arg(archive_name);
}

}  // namespace qob
