#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qob {

// The name of the entry of folder that matches name with letter case ignored (see SameNameIgnoringCase); when
// several do (a folder holding both "editor.zip" and "Editor.zip"), the first in byte order, so that the choice
// never depends on listing order. Nothing when no entry matches or the folder cannot be read.
std::optional<std::string> FindEntryIgnoringCase(const std::filesystem::path& folder, std::string_view name);

}  // namespace qob
