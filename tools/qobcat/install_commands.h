#pragma once

#include <ostream>

#include "catalog/title_store.h"
#include "disc/disc.h"
#include "tools/qobcat/command_line.h"

namespace qob {

// Each subcommand takes its words read by ParseCommandLine, with the INDEX resolved (ResolveRecordIndex).

// `qobcat command INDEX [--dest TEXT]`: one JSON object {"command": ..., "argv": [...]} with the command line the
// menu writes and the argument vector it launches (before host mapping); the destination defaults to the proposed
// one. Exit status 0.
int RunCommandSubcommand(const TitleStore& store, const CommandLine& line, std::ostream& out);

// `qobcat check`: one line "<index> TAB <ZipPath> TAB <problem>" per record with a FileName whose archive is not a
// regular file on the disc by the disc's one rule, Disc::Resolve ("missing", "not a file", "outside the disc"), or
// whose file name holds "*", "?" or "[" ("wildcard in the name"); then
// "<n> archives, <m> missing, <o> outside the disc, <w> with a wildcard in the name" (missing counts what is not a
// file). Exit status 1 when any archive is missing or outside the disc, else 0.
int RunCheckSubcommand(const TitleStore& store, const Disc& disc, std::ostream& out);

// `qobcat install INDEX [--dest TEXT]`: installs the record's archive in this process, as the menu does when no
// unzip32 is on PATH. The destination is the proposed one, or TEXT mapped as the menu maps it ("C:\X" and "X" are
// home's X, a host path beginning with "/" stays as it is); a destination the plan refuses (PlanDestination) is said
// on err, "No se pudo instalar NAME: reason", with exit status 1 and nothing written. The archive is found and read as
// the menu finds and reads it (PlanInstall): straight off the disc, out of an image with no copy. Progress goes to err
// when show_progress; each entry left out is named on err; the closing message goes to out (err when nothing could be
// installed). Exit status 0 when everything was installed, 1 otherwise.
int RunInstallSubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                         std::ostream& err, bool show_progress);

// `qobcat ls INDEX`: one line "<size> TAB <date> TAB <method> TAB <name>" per entry of the record's archive, in
// the archive's order, read straight off the disc (a folder or an image): the unpacked size in bytes, the stored
// DOS date and time, the compression method and the name as the installer writes it (a folder ends in "/"); an
// entry the installer leaves out has a fifth field "not installed: <reason>". Exit status 0; 1 with a message on
// err when the archive is missing or its directory cannot be read.
int RunLsSubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                    std::ostream& err);

// `qobcat show INDEX [ENTRY]`: the text of ENTRY of the record's archive (by default its read-me: the first of
// FILE_ID.DIZ, LEEME.TXT, LEAME.TXT, README.TXT), decoded from its DOS code page into UTF-8 on out. At most
// kShownTextLimit bytes are shown; a longer entry is cut there with a message on err and exit status 1. A missing
// or broken archive, a missing entry or read-me, a folder or a binary entry: a message on err, exit status 1.
int RunShowSubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                      std::ostream& err);

}  // namespace qob
