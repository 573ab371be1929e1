// A title that is no archive (a .TXT, an .EXE): the file itself is its one entry, installed as it is.
#include <ctime>

#include "archive/entry_path.h"
#include "archive/kind_parts.h"

namespace qob {

Result<std::vector<ArchiveEntry>> ReadPlainFileEntry(DiscBytes& source, std::string_view name, const ArchiveKindRow&) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  ArchiveEntry entry;
  entry.raw_name = DecodeOtherName(name);
  MarkUtf8Name(entry);
  entry.uncompressed_size = entry.compressed_size = source.Size();
  // The file's own time, as the disc records it; the time of installing where the disc records none.
  SetDosTime(entry, static_cast<std::time_t>(source.ModifiedTime().value_or(std::time(nullptr))));
  return std::vector<ArchiveEntry>{std::move(entry)};
}

std::string PlainFileMethodName(std::uint16_t) {
  return "file";
}

}  // namespace qob
