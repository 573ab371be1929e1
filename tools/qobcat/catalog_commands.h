#pragma once

#include <ostream>

#include "catalog/title_store.h"
#include "tools/qobcat/command_line.h"

namespace qob {

// `qobcat dump`: every record as one JSON object per line, its fields decoded to UTF-8. Exit status 0.
int RunDumpSubcommand(const TitleStore& store, std::ostream& out);

// `qobcat list`: "<index> TAB <entry text>" per title of the list the menu shows for line's systems, or of its
// search by text (accents folded with --fold-accents) or category, in list order. Exit status 0.
int RunListSubcommand(const TitleStore& store, const CommandLine& line, std::ostream& out);

// `qobcat details INDEX`: one JSON object with what the detail view shows for the record. Exit status 0.
int RunDetailsSubcommand(const TitleStore& store, const CommandLine& line, std::ostream& out);

}  // namespace qob
