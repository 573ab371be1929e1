#pragma once

#include <string>
#include <string_view>
#include <vector>

// Names of archive entries: decoded as the archive says (UTF-8 flag, else DOS code page 850) and checked so that
// nothing lands outside the destination folder.
namespace qob {

// The entry's name as UTF-8: raw as UTF-8 when the entry carries the UTF-8 flag (ill-formed bytes become U+FFFD),
// else decoded from code page 850. Backslashes become "/".
std::string DecodeEntryName(std::string_view raw, bool utf8_flag);

// An entry name of a kind that gives no code page: well-formed UTF-8 (as 7z's and RAR's Unicode names reach us) stays,
// anything else is DOS code page 850.
std::string DecodeOtherName(std::string_view raw);

struct EntryPath {
  std::vector<std::string> components;  // folders, then the entry's own name; empty when refused
  std::string refusal;                  // why the entry may not be written, in words; empty when it may
};

// Splits a decoded name into the components it is written under, inside the destination: "." and empty parts are
// dropped; "..", a leading "/", a drive ("C:"), a NUL byte or nothing left refuse the entry.
EntryPath CheckEntryPath(std::string_view decoded_name);

// Whether a symbolic link at link_components (inside the destination) whose text is target stays inside the
// destination: relative, and climbing ("..") only at its start and no higher than the link's own folder.
bool LinkStaysInside(const std::vector<std::string>& link_components, std::string_view target);

}  // namespace qob
