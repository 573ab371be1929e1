#pragma once

#include <filesystem>
#include <memory>

#include "disc/disc.h"

namespace qob {

// Opens the disc at location as OpenDisc does; when its first opening is long (an archived image indexed or
// unpacked), the welcome picture comes up with how far it has got ("frmPreparando", its "lblPreparando" and
// "barPreparando"), and goes once the disc is open. options.progress is taken over.
Result<std::unique_ptr<Disc>> OpenDiscShowingProgress(const std::filesystem::path& location, DiscOptions options);

}  // namespace qob
