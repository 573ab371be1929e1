/*
 * Turns raw entry names into UTF-8 and into path components that stay under the destination.
 * CheckEntryPath and LinkStaysInside share Split, which breaks text at both '/' and '\\', and
 * IsDrive, which spots an ASCII letter followed by ':'.
 */
#include "archive/entry_path.h"

#include <algorithm>

#include "archive/entry_reasons.h"
#include "text/cp850.h"
#include "text/translate.h"
#include "text/utf8.h"

namespace qob {
namespace {

bool IsDrive(std::string_view part) {
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// Empty parts are kept: "a//b/" gives "a", "", "b", "", and empty text gives one empty part, so
// parts.front() always exists.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/' || text[i] == '\\') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

std::string DecodeOtherName(std::string_view raw) {
  return IsValidUtf8(raw) ? std::string(raw) : Cp850ToUtf8(raw);
}

std::string DecodeEntryName(std::string_view raw, bool utf8_flag) {
  std::string name = utf8_flag ? RepairUtf8(raw) : Cp850ToUtf8(raw);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

EntryPath CheckEntryPath(std::string_view name) {
  EntryPath path;
  if (name.find('\0') != std::string_view::npos) {
    path.refusal = Translate(entry_reason::kInvalidName);
    return path;
  }
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
    path.refusal = Translate(entry_reason::kAbsolutePath);
    return path;
  }
  const std::vector<std::string_view> parts = Split(name);
  // The first part is tested whole and by its first two characters, catching both "C:" and
  // drive-relative "C:x".
  if (IsDrive(parts.front()) || (parts.front().size() > 2 && IsDrive(parts.front().substr(0, 2)))) {
    path.refusal = Translate(entry_reason::kDrivePath);
    return path;
  }
  for (std::string_view part : parts) {
    // Any "..", even one that would not climb out as in "a/../b", refuses the name, and the
    // components are cleared.
    if (part == "..") {
      path.components.clear();
      path.refusal = Translate(entry_reason::kLeavesDestination);
      return path;
    }
    if (!part.empty() && part != ".") path.components.emplace_back(part);
  }
  // Names such as "" or "./." leave nothing and are refused.
  if (path.components.empty()) path.refusal = Translate(entry_reason::kEmptyName);
  return path;
}

bool LinkStaysInside(const std::vector<std::string>& link_components, std::string_view target) {
  if (target.empty() || target[0] == '/' || target[0] == '\\') return false;
  const std::vector<std::string_view> parts = Split(target);
  if (IsDrive(parts.front().substr(0, std::min<std::size_t>(2, parts.front().size())))) return false;
  // The link resolves from its own folder, a real folder inside the destination (folders are never made through
  // links). Climbing is allowed only before the first name: ".." after a name that is itself a link would climb
  // from wherever that link leads.
  std::ptrdiff_t depth = static_cast<std::ptrdiff_t>(link_components.size()) - 1;
  bool named = false;
  for (std::string_view part : parts) {
    if (part == "..") {
      if (named || --depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      named = true;
    }
  }
  return true;
}

}  // namespace qob
