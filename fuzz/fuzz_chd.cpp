// Fuzzes CHD images: the header, both forms of the hunk map, the track list and the decoding of hunks by every
// codec, then the disc read through them. Nothing may crash or hang, and a claimed size never makes the reader take
// memory it was not given: a map may claim millions of hunks, so only a bounded part of the frames is read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "catalog/disc_catalog.h"
#include "disc/disc.h"
#include "disc/image/chd_image.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<qob::DiscBytes> file =
      qob::MakeMemoryBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz.chd");
  qob::Result<qob::ChdImage> image = qob::OpenChd(file);
  if (!image) {
    Check(!image.error().Message().empty());
    return 0;
  }
  Check(!image->tracks.empty());
  // The first hunks, and the last bytes, in pieces that cross hunks.
  const std::uint64_t frames = image->frames->Size();
  char buffer[30000];
  for (std::uint64_t offset = 0; offset < frames && offset < (1u << 20); offset += sizeof buffer) {
    qob::Result<std::size_t> got = image->frames->ReadAt(offset, buffer);
    if (!got) {
      Check(!got.error().Message().empty());
      break;
    }
    Check(*got == std::min<std::uint64_t>(sizeof buffer, frames - offset));
  }
  if (frames > sizeof buffer) (void)image->frames->ReadAt(frames - sizeof buffer, buffer);

  qob::Result<std::unique_ptr<qob::DiscBytes>> user_data = qob::OpenChdImage(file);
  if (!user_data) return 0;
  qob::Result<std::unique_ptr<qob::Disc>> disc = qob::OpenImageSource(std::move(*user_data), "fuzz.chd");
  if (!disc) return 0;
  qob::TitleStore store;
  qob::LoadCatalogFromDisc(store, **disc);
  return 0;
}
