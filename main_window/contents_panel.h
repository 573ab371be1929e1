#pragma once

#include <QString>
#include <cstddef>

#include "archive/archive_listing.h"

namespace qob {

// The most entries the contents panel lists; the rest are counted. A title has a few dozen; an archive with tens
// of thousands would only bury its read-me.
inline constexpr std::size_t kContentsPanelEntries = 500;

// The contents panel's text (F3) for a title's archive: its entries (size, date, name as installed), then the text
// of its read-me, or why either could not be shown.
QString ContentsPanelText(const QString& archive_name, const ArchiveContents& contents);

// The panel's text when the archive cannot be opened at all.
QString ContentsPanelFailure(const QString& archive_name, const QString& reason);

// The panel's text while the archive is read.
QString ContentsPanelReading(const QString& archive_name);

}  // namespace qob
