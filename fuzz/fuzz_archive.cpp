// Fuzzes looking inside an archive: the ZIP directory (and the other kinds' headers: LZH, RAR, 7z, CAB through
// libarchive, ARJ and ARC by our readers), libarchive behind it and the DOS text decoding, on bytes
// that claim to be a title's archive. Nothing may crash, a text is always valid UTF-8 and never more than was asked
// for, and the listing never claims an entry the directory does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "archive/archive_kinds.h"
#include "archive/archive_listing.h"
#include "archive/old_methods.h"
#include "bytes/disc_bytes.h"
#include "text/utf8.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::size_t kLimit = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The decoders on their own, as the input's bytes were a text entry.
  for (qob::TextCodePage page : {qob::TextCodePage::kCp850, qob::TextCodePage::kCp437}) {
    Check(qob::IsValidUtf8(qob::DecodeDosText(bytes, page)));
  }
  qob::ChooseCodePage("FILE_ID.DIZ", bytes);
  qob::LooksBinary(bytes);

  std::unique_ptr<qob::DiscBytes> source = qob::MakeMemoryBytes(std::string(bytes), "A.ZIP");
  const qob::ArchiveListing listing = qob::ListArchiveEntries(*source, "A.ZIP");
  if (listing.error) {
    Check(listing.entries.empty() && !listing.error->reason.empty());
    return 0;
  }
  Check(listing.entries.size() == listing.directory.entries.size());
  for (const qob::ArchiveEntryInfo& entry : listing.entries) Check(qob::IsValidUtf8(entry.name));
  qob::FindReadmeEntry(listing.entries);
  // A few entries read, those Info-ZIP unzip, arj or nomarch would unpack left out: a process per input would stall
  // the fuzzer.
  if (!qob::ProgramOf(listing.directory.kind).empty()) return 0;
  for (std::size_t i = 0; i < listing.entries.size() && i < 8; ++i) {
    if (listing.directory.IsZip() && qob::NeedsOldMethodExtractor(listing.directory.entries[i])) {
      continue;
    }
    const qob::EntryText text = qob::ReadEntryText(*source, "A.ZIP", listing, i, kLimit);
    Check(text.shown_bytes <= kLimit && qob::IsValidUtf8(text.text));
    if (text.error) Check(text.text.empty());
  }
  return 0;
}
