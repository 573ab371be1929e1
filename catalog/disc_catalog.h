#pragma once

#include <optional>

#include "catalog/title_store.h"
#include "disc/disc.h"

namespace qob {

// Empties the store and fills it from the catalog "ficheros.txt" of the disc's menu folder; on failure the store is
// left empty and the error's path is the place as a person reads it (the folder, or "IMAGE:\FOLDER").
std::optional<Error> LoadCatalogFromDisc(TitleStore& store, const Disc& disc);

}  // namespace qob
