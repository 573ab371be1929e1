#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/title_store.h"
#include "text/translate.h"

namespace qob {

// The eight operating systems, in the order their codes are appended to the filter.
enum class OperatingSystem : std::uint8_t { DOS, OS2, Win, Win95, Win98, WinNT, WinCE, Linux };
inline constexpr int kSystemCount = 8;

// One system switch: its flag name, its label, caption, codes and tool tip (UTF-8).
struct SystemSwitch {
  OperatingSystem system;
  const char* flag_name;
  const char* label_name;
  const char* caption;
  const char* codes;
  bool on_by_default;
  SourceText tool_tip;  // Spanish source, for Translate
};

// The eight switches in filter order.
const std::array<SystemSwitch, kSystemCount>& SystemSwitches();

// The eight flags; each a 16-bit boolean (-1 true, 0 false, any nonzero counts as true).
struct SystemFlags {
  std::array<std::int16_t, kSystemCount> flags{};

  bool IsOn(OperatingSystem system) const { return flags[static_cast<std::size_t>(system)] != 0; }
  void Set(OperatingSystem system, bool on) { flags[static_cast<std::size_t>(system)] = on ? -1 : 0; }
  // A click on a system label: on becomes 0, off becomes -1.
  void Toggle(OperatingSystem system) { Set(system, !IsOn(system)); }
  bool AnyOn() const;
  bool operator==(const SystemFlags&) const = default;
};

// Win 95 and Win 98 on, the six others off.
SystemFlags DefaultSystemFlags();
// All eight on.
SystemFlags AllSystemFlags();
// The switches under which some title of the store is listed (a General title, code 0, is listed under DOS's).
SystemFlags SwitchesWithTitles(const TitleStore& store);

// The digit text of the selected systems' codes, in filter order ("45" for the default).
std::string BuildFilterCodes(const SystemFlags& flags);

// True when the record's system code occurs, exactly, as a contiguous run of the filter codes.
bool SystemCodeSelected(std::string_view system_code, std::string_view filter_codes);

// The system name for a 16-bit code number: "General", "DOS" ... "Linux", else the number as text and "!".
std::string DecodificarSystem(std::int16_t code);

// The system name the detail view shows for a stored system code (Windows-1252 bytes in, same out).
// A decimal whole number from -32768 to 32767 (leading zeros allowed) goes through DecodificarSystem;
// anything else is shown as stored followed by "!".
std::string SystemNameForCode(std::string_view system_code);

}  // namespace qob
