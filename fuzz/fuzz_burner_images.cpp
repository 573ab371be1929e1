// Fuzzes the descriptions of burner programs' images: a Nero image's footer and chunk chain, a CloneCD control file
// and an Alcohol descriptor, then the disc their tracks make, read through the session view. Nothing may crash or
// hang, and the view gives exactly as many bytes as it says it holds.
//
// The first byte chooses what the rest is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "disc/disc.h"
#include "disc/image/clonecd_image.h"
#include "disc/image/image_tracks.h"
#include "disc/image/mds_image.h"
#include "disc/image/nrg_image.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The disc the tracks make: opened, read at a few places, and as an image.
void ReadDisc(const std::vector<qob::ImageTrack>& tracks) {
  qob::Result<std::unique_ptr<qob::DiscBytes>> data = qob::OpenLastDataSession(tracks, "fuzz");
  if (!data) {
    Check(!data.error().Message().empty());
    return;
  }
  std::shared_ptr<qob::DiscBytes> shared = std::move(*data);
  const std::uint64_t size = shared->Size();
  char buffer[4096];
  for (std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{16 * 2048}, size / 2, size > 100 ? size - 100 : 0}) {
    qob::Result<std::size_t> got = shared->ReadAt(offset, buffer);
    if (got) Check(*got == std::min<std::uint64_t>(sizeof buffer, offset < size ? size - offset : 0));
  }
  (void)qob::OpenImageSource(shared, "fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::shared_ptr<qob::DiscBytes> file = qob::MakeMemoryBytes(std::string(rest), "fuzz.nrg");
      if (!qob::LooksLikeNrg(*file)) return 0;
      qob::Result<std::vector<qob::ImageTrack>> tracks = qob::ReadNrgTracks("fuzz.nrg", file);
      if (tracks) ReadDisc(*tracks);
      break;
    }
    case 1:
      (void)qob::ParseCloneCdSheet(rest, "fuzz.ccd");
      break;
    default: {
      qob::Result<std::vector<qob::MdsTrack>> tracks = qob::ParseMds(rest, "fuzz.mds");
      if (!tracks) Check(!tracks.error().Message().empty());
      break;
    }
  }
  return 0;
}
