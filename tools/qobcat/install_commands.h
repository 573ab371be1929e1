#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/title_store.h"

namespace qob {

inline constexpr const char* kCommandUsage = "qobcat command INDEX [--dest TEXT] [--file F]";
inline constexpr const char* kCheckUsage = "qobcat check [--file F]";

// `qobcat command INDEX [--dest TEXT]`: one JSON object {"command": ..., "argv": [...]} with the command line the
// menu writes and the argument vector it launches (before host mapping); the destination defaults to the proposed
// one. Exit status 0; 2 with a message on err for a bad INDEX or bad arguments.
int RunCommandSubcommand(const TitleStore& store, const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);

// `qobcat check`: one line "<index> TAB <ZipPath> TAB <problem>" per record with a FileName whose archive is not a
// regular file on the disc of catalog_folder (LocateArchiveOnDisc: "missing", "not a file", "outside the disc"), or
// whose file name holds "*", "?" or "[" ("wildcard in the name"); then "<n> archives, <m> missing, <o> outside the
// disc, <w> with a wildcard in the name" (missing counts what is not a file). Exit status 1 when any archive is
// missing or outside the disc, else 0; 2 for bad arguments.
int RunCheckSubcommand(const TitleStore& store, const std::filesystem::path& catalog_folder,
                       const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qob
