#pragma once

#include <ostream>

#include "catalog/title_store.h"
#include "disc/disc.h"
#include "tools/qobcat/command_line.h"

namespace qob {

// `qobcat run INDEX`: runs the record's installed title as the menu's F4 does, in DOSBox or Wine, from the
// destination folder (the proposed one, or TEXT mapped as install maps it) and its program (NAME, or the one the
// runner chooses). With --dry-run, one JSON object {"runtime", "program", "folder", "environment", "argv"} on out
// and nothing runs; without, waits for the emulator and exits with its status (128 + the signal that ended it).
// A title that cannot be run, or a folder no title may be installed into (PlanDestination, against disc): the
// menu's message on err (with the programs to choose from), exit status 1. The INDEX of line is resolved
// (ResolveRecordIndex).
int RunRunSubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                     std::ostream& err);

}  // namespace qob
