#pragma once

#include <filesystem>
#include <memory>

#include "bytes/disc_bytes.h"
#include "disc/archived/image_archive.h"

// An image file of the host opened as the table of image formats (disc/image/image_formats.h) says: disc/'s one
// dispatch over the formats, for OpenDisc.
namespace qob {

struct OpenedImageFile {
  std::shared_ptr<DiscBytes> user_data;  // 2048-byte sectors
  std::filesystem::path mountable;       // the file DOSBox can mount as the disc, when it can
  std::shared_ptr<ImageKeeper> keeper;   // what keeps files of an archived image's user data in the cache
};

// The user data of the image file at location, recognised by its content (and its name, for the formats whose
// files say little of themselves). Archives only with options: an image unpacked from an archive is never read as
// an archive again, so that no archive can hold itself without end.
Result<OpenedImageFile> OpenImageFile(const std::filesystem::path& location, const DiscOptions* options);

}  // namespace qob
