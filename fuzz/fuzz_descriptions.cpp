// Fuzzes the description file readers: any bytes, read as a FILES.BBS, a DESCRIPT.ION and a FILE_ID.DIZ, give
// clean Windows-1252 lines, and a title built from them makes exactly one catalog line whose fields hold them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/description_catalog.h"
#include "catalog/description_files.h"
#include "catalog/title_store.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A description line: not empty, at most a line's worth, no control character, no blank at either end or twice.
void CheckLine(const std::string& line) {
  Check(!line.empty() && line.size() <= 1024);
  Check(line.front() != ' ' && line.back() != ' ');
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    Check(byte >= 0x20 && byte != 0x7F);
    Check(!(line[i] == ' ' && i > 0 && line[i - 1] == ' '));
  }
}

// One title made of a description: a single record, whose fields read back as written, quotes made single.
void CheckCatalogLine(const std::string& name, const std::vector<std::string>& lines) {
  qob::DescribedTitle title;
  title.file_name = "A.ZIP";
  title.title = qob::TitleOfDescription(lines);
  Check(title.title.size() <= 60);
  title.description = qob::JoinDescription(lines);
  title.system_code = "0";
  title.folder = "\\DIR";
  qob::TitleStore store;
  std::string text = qob::CatalogLineOf(title, 1);
  text += "\r\n";
  Check(qob::CountCatalogLines(text) == 1);
  store.AddCatalogLine(text.substr(0, text.size() - 2));
  Check(store.RecordCount() == 1);
  std::string expected = title.description;
  for (char& c : expected) {
    if (c == '"') c = '\'';
  }
  Check(store.Text(0, qob::TextField::Description) == expected);
  Check(store.Text(0, qob::TextField::Topic) == "DIR");
  Check(!name.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& files : {qob::ParseFilesBbs(bytes), qob::ParseDescriptIon(bytes)}) {
    for (const qob::FileDescription& file : files) {
      Check(file.lines.size() <= 64);
      for (const std::string& line : file.lines) CheckLine(line);
      CheckCatalogLine(file.name, file.lines);
    }
  }
  const std::vector<std::string> diz = qob::ParseFileIdDiz(bytes);
  for (const std::string& line : diz) CheckLine(line);
  CheckCatalogLine("FILE_ID.DIZ", diz);
  return 0;
}
