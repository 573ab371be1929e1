#include "disc/image/raw_sectors.h"

#include <array>
#include <string>

#include "disc/image/sectors.h"

namespace qob {

Result<std::unique_ptr<DiscBytes>> OpenRawSectors(std::shared_ptr<DiscBytes> raw) {
  std::array<char, 24> head{};
  if (auto failure = ReadExactly(*raw, 0, head)) return *failure;
  if (!StartsWithSectorSync(head)) return Error{"cannot open", raw->Path(), "no raw sector sync pattern"};
  const auto mode = static_cast<unsigned char>(head[15]);
  if (mode == 1) return MakeSectorBytes(std::move(raw), 0, kMode1Raw);
  if (mode == 2) {
    // The subheader's submode byte: bit 5 marks form 2, whose 2324 data bytes no file system is read from.
    if ((static_cast<unsigned char>(head[18]) & 0x20) != 0) {
      return Error{"cannot open", raw->Path(), "its first sector is MODE2 form 2, which holds no file system"};
    }
    return MakeSectorBytes(std::move(raw), 0, kMode2Form1Raw);
  }
  return Error{"cannot open", raw->Path(), "unknown sector mode " + std::to_string(mode)};
}

}  // namespace qob
