#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc_bytes.h"

// The central directory of a ZIP file holding a disc image, as far as reading one member in place needs it (the
// archive folder has the full reader, but the disc sits below it): where each member's bytes
// begin and how they are stored. Zip64 sizes and offsets are read, so images past 4 GiB are found too.
namespace qob {

struct ImageZipMember {
  std::string name;          // as the archive writes it, "/" between folders
  std::uint16_t method = 0;  // 0 stored, 8 deflated; others are unpacked by libarchive instead
  bool encrypted = false;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t header_offset = 0;  // of the member's local header
};

// The members of a ZIP file, in directory order. A directory that is not where its end record says, or names
// members past the end of the file, is an error.
Result<std::vector<ImageZipMember>> ReadImageZipMembers(DiscBytes& zip);

// Where a member's bytes begin: after its local header, whose name and extra field may differ in length from the
// central directory's.
Result<std::uint64_t> ImageZipMemberData(DiscBytes& zip, const ImageZipMember& member);

}  // namespace qob
