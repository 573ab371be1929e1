#include "archive/program_archives.h"

#include <array>
#include <fstream>
#include <span>

#include "archive/entry_reasons.h"
#include "bytes/byte_order.h"
#include "archive/old_methods.h"
#include "archive/other_archives.h"
#include "host/host_paths.h"
#include "text/translate.h"

namespace qob {
namespace {

bool IsCancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load();
}

// An ARJ header: its id, size, the basic header and its CRC-32, and no extended header.
std::string ArjHeader(const std::string& basic) {
  std::string header("\x60\xEA", 2);
  Put16(header, static_cast<std::uint32_t>(basic.size()));
  header += basic;
  Put32(header, UpdateCrc32(0, basic.data(), basic.size()));
  Put16(header, 0);
  return header;
}

// A main header of our own: the source's may carry volumes, protection or a security envelope.
std::string ArjMainHeader() {
  std::string basic;
  basic.push_back(30);                       // size of the fixed part
  basic.push_back(11);                       // made by version
  basic.push_back(1);                        // needed to extract
  basic.push_back(0);                        // host: MS-DOS
  basic.push_back(0);                        // flags
  basic.push_back(0);                        // security version
  basic.push_back(2);                        // file type: the main header
  basic.push_back(0);                        // reserved
  Put32(basic, 0);                           // created
  Put32(basic, 0);                           // modified
  Put32(basic, 0);                           // archive size
  Put32(basic, 0);                           // security envelope position
  Put16(basic, 0);                           // file spec position
  Put16(basic, 0);                           // security envelope length
  Put16(basic, 0);                           // encryption version, last chapter
  basic += std::string("copy.arj\0\0", 10);  // name and comment
  return ArjHeader(basic);
}

// Copies size bytes of source at offset to out; the reason when they cannot be read whole.
std::optional<std::string> CopyBytes(DiscBytes& source, std::uint64_t offset, std::uint64_t size, std::ofstream& out,
                                     const std::atomic<bool>* cancel) {
  std::array<char, 64 * 1024> buffer{};
  while (size > 0) {
    if (IsCancelled(cancel)) return Translate(QOB_TEXT("archive", "cancelado"));
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
    Result<std::size_t> got = source.ReadAt(offset, std::span<char>(buffer.data(), chunk));
    if (!got) return ReadFailureReason(got.error());
    if (*got < chunk) return Translate(entry_reason::kEndsEarly);
    out.write(buffer.data(), static_cast<std::streamsize>(chunk));
    offset += chunk;
    size -= chunk;
  }
  return std::nullopt;
}

// An entry's header in the copy, named number: the source's own fields, with a name of ours.
std::optional<std::string> CopyHeader(ArchiveKind kind, DiscBytes& source, const ZipEntryRecord& entry,
                                      std::size_t number, std::string& header) {
  const std::string name = std::to_string(number);
  if (kind == ArchiveKind::kArc) {
    header = "\x1A";
    header.push_back(static_cast<char>(entry.method == 1 ? 2 : entry.method));  // old stored: stored, full header
    std::string padded = name;
    padded.resize(13, '\0');
    header += padded;
    Put32(header, static_cast<std::uint32_t>(entry.compressed_size));
    Put16(header, entry.dos_date);
    Put16(header, entry.dos_time);
    Put16(header, entry.crc32 & 0xFFFF);
    Put32(header, static_cast<std::uint32_t>(entry.uncompressed_size));
    return std::nullopt;
  }
  // ARJ: the fixed part of the source's header as it is, but for the flags that tie it to other volumes.
  unsigned char first_size = 0;
  Result<std::size_t> got =
      source.ReadAt(entry.local_header_offset + 4, std::span<char>(reinterpret_cast<char*>(&first_size), 1));
  if (!got) return ReadFailureReason(got.error());
  std::string basic(first_size, '\0');
  got = source.ReadAt(entry.local_header_offset + 4, std::span<char>(basic.data(), basic.size()));
  if (!got) return ReadFailureReason(got.error());
  if (*got < basic.size() || basic.size() < 30) return Translate(entry_reason::kEndsEarly);
  basic[4] = static_cast<char>(basic[4] & ~0x0C);  // not continued from or into another volume
  basic += name;
  basic.push_back('\0');
  basic.push_back('\0');  // no comment
  header = ArjHeader(basic);
  return std::nullopt;
}

}  // namespace

std::filesystem::path FindArchiveProgram(ArchiveKind kind, const std::filesystem::path& given) {
  const std::string name = ProgramOf(kind);
  if (name.empty()) return {};
  if (!given.empty()) return given;
  return FindProgramOnPath(name, ProgramSearchPath()).value_or("");
}

std::optional<std::string> UnpackWithProgram(ArchiveKind kind, DiscBytes& source,
                                             const std::vector<const ZipEntryRecord*>& entries,
                                             const std::filesystem::path& program, const std::filesystem::path& staging,
                                             const std::atomic<bool>* cancel) {
  const std::filesystem::path copy = staging / (kind == ArchiveKind::kArj ? "copy.arj" : "copy.arc");
  const std::filesystem::path out_folder = staging / "out";
  {
    std::ofstream out(copy, std::ios::binary);
    if (!out) return Translate(QOB_TEXT("archive", "no se pudo crear una copia temporal del archivo"));
    if (kind == ArchiveKind::kArj) out << ArjMainHeader();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const ZipEntryRecord& entry = *entries[i];
      std::string header;
      if (auto failure = CopyHeader(kind, source, entry, i, header)) return failure;
      out.write(header.data(), static_cast<std::streamsize>(header.size()));
      const std::uint64_t data = entry.local_header_offset + entry.local_header_size.value_or(0);
      if (auto failure = CopyBytes(source, data, entry.compressed_size, out, cancel)) return failure;
    }
    if (kind == ArchiveKind::kArj) {
      out.write("\x60\xEA\0\0", 4);
    } else {
      out.write("\x1A\0", 2);
    }
    out.close();
    if (!out) return Translate(QOB_TEXT("archive", "no se pudo escribir una copia temporal del archivo"));
  }
  std::error_code ec;
  std::filesystem::create_directory(out_folder, ec);
  if (ec) return Translate(entry_reason::kNoTemporaryFolder);
  const std::string label = ProgramOf(kind);
  const std::string listing = (staging / "listing.txt").string();
  // arj: "e" unpacks without folders (the names are numbers), "-y" answers every question, "-+" ignores ARJ_SW.
  // nomarch unpacks into its working folder.
  if (kind == ArchiveKind::kArj) {
    return RunExtractor(program, label, {"e", "-+", "-y", copy.string(), out_folder.string() + "/"}, listing, staging,
                        cancel);
  }
  return RunExtractor(program, label, {copy.string()}, listing, staging, cancel, nullptr, out_folder);
}

}  // namespace qob
