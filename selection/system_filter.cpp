#include "selection/system_filter.h"

#include <charconv>

#include "text/text_ops.h"
#include "text/translate.h"

namespace qob {

const std::array<SystemSwitch, kSystemCount>& SystemSwitches() {
  static const std::array<SystemSwitch, kSystemCount> switches = {{
      {OperatingSystem::DOS, "ShowDOS", "SysDOS", "DOS", "01", false,
       QOB_TEXT("selection", "Selección de sistema operativo MS-DOS sí/no")},
      {OperatingSystem::OS2, "ShowOS2", "SysOS2", "OS/2", "2", false,
       QOB_TEXT("selection", "Selección de sistema operativo OS/2 sí/no")},
      {OperatingSystem::Win, "ShowWin", "SysWin", "Win 3.x", "3", false,
       QOB_TEXT("selection", "Selección de sistema operativo Windows 3.x sí/no")},
      {OperatingSystem::Win95, "ShowWin95", "SysWin95", "Win 95", "4", true,
       QOB_TEXT("selection", "Selección de sistema operativo Windows 95 sí/no")},
      {OperatingSystem::Win98, "ShowWin98", "SysWin98", "Win 98", "5", true,
       QOB_TEXT("selection", "Selección de sistema operativo Windows 98 sí/no")},
      {OperatingSystem::WinNT, "ShowWinNT", "SysWinNT", "Win NT", "6", false,
       QOB_TEXT("selection", "Selección de sistema operativo Windows NT sí/no")},
      {OperatingSystem::WinCE, "ShowWinCE", "SysWinCE", "Win CE", "7", false,
       QOB_TEXT("selection", "Selección de sistema operativo Windows CE sí/no")},
      {OperatingSystem::Linux, "ShowLinux", "SysLinux", "Linux", "8", false,
       QOB_TEXT("selection", "Selección de sistema operativo Linux sí/no")},
  }};
  return switches;
}

bool SystemFlags::AnyOn() const {
  for (std::int16_t flag : flags) {
    if (flag != 0) return true;
  }
  return false;
}

SystemFlags DefaultSystemFlags() {
  SystemFlags flags;
  for (const SystemSwitch& s : SystemSwitches()) flags.Set(s.system, s.on_by_default);
  return flags;
}

SystemFlags AllSystemFlags() {
  SystemFlags flags;
  flags.flags.fill(-1);
  return flags;
}

SystemFlags SwitchesWithTitles(const TitleStore& store) {
  SystemFlags flags;
  for (std::int64_t i = 0; i < store.RecordCount(); ++i) {
    const std::string_view code = store.Text(i, TextField::SystemCode);
    for (const SystemSwitch& s : SystemSwitches()) {
      if (!flags.IsOn(s.system) && SystemCodeSelected(code, s.codes)) flags.Set(s.system, true);
    }
  }
  return flags;
}

std::string BuildFilterCodes(const SystemFlags& flags) {
  std::string codes;
  for (const SystemSwitch& s : SystemSwitches()) {
    if (flags.IsOn(s.system)) codes += s.codes;
  }
  return codes;
}

bool SystemCodeSelected(std::string_view system_code, std::string_view filter_codes) {
  return InStr(filter_codes, system_code) > 0;
}

std::string DecodificarSystem(std::int16_t code) {
  static constexpr const char* kNames[] = {"General",    "DOS",        "OS/2",       "Windows 3.x", "Windows 95",
                                           "Windows 98", "Windows NT", "Windows CE", "Linux"};
  if (code >= 0 && code <= 8) return kNames[code];
  return NumberToText(std::int64_t{code}) + "!";
}

std::string SystemNameForCode(std::string_view system_code) {
  std::int16_t code = 0;
  const char* end = system_code.data() + system_code.size();
  auto [stop, error] = std::from_chars(system_code.data(), end, code);
  if (!system_code.empty() && error == std::errc() && stop == end) return DecodificarSystem(code);
  return std::string(system_code) + "!";
}

}  // namespace qob
