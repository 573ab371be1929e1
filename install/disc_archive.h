#pragma once

#include <memory>

#include "disc/disc_bytes.h"
#include "install/byte_source.h"

namespace qob {

// A disc file's bytes as the installer and the archive readers read an archive.
std::shared_ptr<ByteSource> MakeDiscArchiveSource(std::shared_ptr<DiscBytes> bytes);

}  // namespace qob
