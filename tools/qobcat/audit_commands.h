#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "catalog/title_store.h"
#include "disc/disc.h"
#include "tools/qobcat/command_line.h"

namespace qob {

// `qobcat verify`: every record's archive read once and checked as the installer would unpack it (found, a ZIP,
// its directory whole, every entry's CRC, encryption, methods this program installs), its checksums, its sizes
// against the catalog's, the same bytes under several titles, and an image against the size it declares. Text, JSON
// or CSV on out, then (text) a summary line. Progress on err when show_progress. Exit status 0 when everything is
// sound (size disagreements are warnings), 1 when anything is not.
int RunVerifySubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                        std::ostream& err, bool show_progress);

// `qobcat export --format csv|json|dat [--verify]`: every record with what the detail view shows; with --verify
// (always for dat, a Logiqx datafile) its archive's size and checksums. Exit status 0 (an unsound archive is
// exported with its status).
int RunExportSubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                        std::ostream& err, bool show_progress);

// A CSV field as RFC 4180 writes it: quoted (quotes doubled) when it holds a comma, a quote, CR or LF; a field that
// begins with "=", "+", "-" or "@" is prefixed with "'" so that a spreadsheet shows it rather than runs it.
std::string CsvField(std::string_view text);

// Text for XML content and attribute values: markup characters as entities, CR, LF and tab as character references
// (they survive in attributes), other control characters (not allowed in XML 1.0) as U+FFFD.
std::string XmlText(std::string_view utf8);

}  // namespace qob
