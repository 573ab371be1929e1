#pragma once

#include <filesystem>
#include <optional>

#include "help_reader/rtf_document.h"
#include "text/error.h"

class QTextDocument;

namespace qob {

// Reads a help document file and fills `document` with its formatted content. On an error (the file missing,
// unreadable, larger than 8 MiB, or not a rich-text document: "{\rtf" at its start) `document` is left untouched.
std::optional<Error> LoadHelpDocument(const std::filesystem::path& file, QTextDocument& document);

// Replaces the content of `document` with a help document already read.
void BuildHelpDocument(const RtfDocument& rtf, QTextDocument& document);

}  // namespace qob
