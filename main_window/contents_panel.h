#pragma once

#include <QString>
#include <cstddef>

#include "archive/archive_listing.h"

namespace qob {

// The most entries the contents panel lists; the rest are counted. A title has a few dozen; an archive with tens
// of thousands would only bury its read-me.
inline constexpr std::size_t kContentsPanelEntries = 500;

// The contents panel's text (F3) for a title's archive: its entries (size, date, name as installed), then the text
// of its read-me, or why either could not be shown. Prose lines of the read-me longer than columns are wrapped at
// blanks (0: none are); a line that draws with box or block characters is kept whole, as its drawing needs.
QString ContentsPanelText(const QString& archive_name, const ArchiveContents& contents, int columns = 0);

// text with every line longer than columns that draws nothing broken at its last blanks within columns (a word
// longer than that alone on its line is cut), as ContentsPanelText wraps a read-me.
QString WrapProse(const QString& text, int columns);

// The panel's text when the archive cannot be opened at all.
QString ContentsPanelFailure(const QString& archive_name, const QString& reason);

// The panel's text while the archive is read.
QString ContentsPanelReading(const QString& archive_name);

}  // namespace qob
