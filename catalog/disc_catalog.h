#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/title_store.h"
#include "disc/disc.h"

namespace qob {

// Empties the store and fills it from the catalog "ficheros.txt" of the disc's menu folder; on failure the store is
// left empty and the error's path is the place as a person reads it (the folder, or "IMAGE:\FOLDER"). What a person
// should know of a catalog read all the same (a disc described by its files whose walk was cut short) is added to
// notices, when given, one line each.
std::optional<Error> LoadCatalogFromDisc(TitleStore& store, const Disc& disc,
                                         std::vector<std::string>* notices = nullptr);

}  // namespace qob
