// Fuzzes disc images: the sector adapter against a plain reading of the same sectors, cue sheets, and opening an
// image from memory then reading its catalog and an archive. Nothing may crash, and memory stays bounded by the
// image's size whatever sizes its tree claims.
//
// The first byte chooses what the rest is. An image's first 32 KiB (the system area, which no reader looks at) are
// not part of the input but zeros added in front of it, so that small inputs reach the volume descriptors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "catalog/disc_catalog.h"
#include "disc/disc.h"
#include "disc/image/cue_sheet.h"
#include "disc/image/raw_sectors.h"
#include "disc/image/sectors.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void FuzzImage(std::string_view rest, bool raw) {
  std::string image;
  if (raw) {
    image.assign(rest);  // a raw .bin: sync pattern first
  } else {
    image.assign(32 * 1024, '\0');
    image.append(rest);
  }
  qob::Result<std::unique_ptr<qob::Disc>> disc = qob::OpenImageBytes(std::move(image));
  if (!disc) {
    Check(!disc.error().Message().empty());
    return;
  }
  qob::TitleStore store;
  qob::LoadCatalogFromDisc(store, **disc);
  for (const char* path : {"\\UTIL\\A.ZIP", "\\util\\a.zip", "\\MENU\\..\\..\\UTIL\\A.ZIP", "\\"}) {
    std::optional<qob::DiscEntry> entry = (*disc)->Find((*disc)->FromMenuFolder(std::string("..") + path));
    if (!entry || !entry->is_file) continue;
    qob::Result<std::unique_ptr<qob::DiscBytes>> source = (*disc)->Open(*entry);
    if (!source) continue;
    Check((*source)->Size() == entry->size);
    char buffer[4096];
    for (std::uint64_t offset = 0; offset < (*source)->Size() && offset < (1u << 20); offset += sizeof buffer) {
      if (!(*source)->ReadAt(offset, buffer)) break;
    }
  }
}

// The adapter's bytes against the user data picked out of each sector by hand.
void FuzzSectors(std::string_view rest) {
  if (rest.size() < 2) return;
  static constexpr const char* kModes[] = {"MODE1/2048", "MODE1/2352", "MODE2/2352"};
  const qob::SectorLayout layout = *qob::LayoutOfTrackMode(kModes[static_cast<unsigned char>(rest[0]) % 3]);
  const std::uint64_t offset = static_cast<unsigned char>(rest[1]) * 97u;
  const std::string raw(rest.substr(2));
  std::unique_ptr<qob::DiscBytes> data = qob::MakeSectorBytes(qob::MakeMemoryBytes(raw), 0, layout);
  const std::uint64_t sectors = raw.size() / layout.sector_size;
  Check(data->Size() == sectors * qob::kUserDataSize);
  std::string got(5000, '\0');
  qob::Result<std::size_t> count = data->ReadAt(offset, got);
  Check(count.ok());
  Check(*count == std::min<std::uint64_t>(got.size(), data->Size() > offset ? data->Size() - offset : 0));
  for (std::size_t i = 0; i < *count; ++i) {
    const std::uint64_t at = offset + i;
    const std::uint64_t sector = at / qob::kUserDataSize;
    Check(got[i] == raw[sector * layout.sector_size + layout.data_offset + at % qob::kUserDataSize]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      FuzzImage(rest, false);
      break;
    case 1:
      FuzzImage(rest, true);
      break;
    case 2:
      FuzzSectors(rest);
      break;
    default:
      (void)qob::ParseCueSheet(rest, "fuzz.cue");
      break;
  }
  return 0;
}
