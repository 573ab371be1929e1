#pragma once

#include <filesystem>
#include <string_view>

class QTextDocument;

namespace qob {

// Reads a help document file and fills `document` with its formatted content. Returns false, leaving `document`
// untouched, when the file is missing, unreadable, not a regular file, larger than 8 MiB, or not a rich-text
// document ("{\rtf" at its start).
bool LoadHelpDocument(const std::filesystem::path& file, QTextDocument& document);

// The same from bytes already in memory (false only when the bytes are not a rich-text document or too large).
bool BuildHelpDocument(std::string_view bytes, QTextDocument& document);

}  // namespace qob
