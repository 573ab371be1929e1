#pragma once

#include <string>

#include "catalog/title_store.h"

namespace qob::testing {

struct Title {
  std::string file_name = "A.ZIP";
  std::string title = "Alpha";
  std::string version = "1.0";
  std::string subtitle = "*";
  std::string system = "4";
  std::string description = "Desc";
  std::string folder = "\\UTIL";
  std::string topic = "UTILIDADES";
};

// A catalog line in the disc's layout holding the given fields.
inline std::string CatalogLine(const Title& t) {
  return "1;\"" + t.file_name + "\";\"" + t.title + "\";\"" + t.version + "\";\"" + t.subtitle + "\";\"x\";\"" +
         t.system + "\";\"" + t.description + "\";\"x\";0;\"" + t.folder + "\";\"x\";0;2048;1024;\"[1] " + t.topic +
         "\"";
}

inline TitleStore StoreOf(std::initializer_list<Title> titles) {
  TitleStore store;
  for (const Title& t : titles) store.AddCatalogLine(CatalogLine(t));
  return store;
}

}  // namespace qob::testing
