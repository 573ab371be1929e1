#include "disc/image_zip.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qob {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxComment = 0xFFFF;
// A directory this large would list millions of members: no image archive does, and reading it would only cost
// memory.
constexpr std::uint64_t kMaxDirectoryBytes = std::uint64_t{64} << 20;

std::uint64_t Little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

Error Broken(const DiscBytes& zip, std::string reason) {
  return Error{"cannot read the zip file", zip.Path(), reason};
}

}  // namespace

Result<std::vector<ImageZipMember>> ReadImageZipMembers(DiscBytes& zip) {
  const std::uint64_t size = zip.Size();
  if (size < kEndSize) return Broken(zip, "it is too short to be a zip file");
  const std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndSize + kMaxComment);
  std::string tail(static_cast<std::size_t>(tail_size), '\0');
  if (auto failure = ReadExactly(zip, size - tail_size, tail)) return *failure;
  std::size_t end = std::string::npos;
  for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
    if (Little(tail, at, 4) == kEndSignature) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) return Broken(zip, "no end of central directory (the file is cut short?)");
  std::uint64_t count = Little(tail, end + 10, 2);
  std::uint64_t directory_size = Little(tail, end + 12, 4);
  std::uint64_t directory_offset = Little(tail, end + 16, 4);
  const std::uint64_t end_offset = size - tail_size + end;
  if (end >= 20 && Little(tail, end - 20, 4) == kEnd64LocatorSignature) {
    const std::uint64_t end64_offset = Little(tail, end - 20 + 8, 8);
    std::string end64(56, '\0');
    if (end64_offset > size - end64.size()) return Broken(zip, "its zip64 end record lies past the end of the file");
    if (auto failure = ReadExactly(zip, end64_offset, end64)) return *failure;
    if (Little(end64, 0, 4) != kEnd64Signature) return Broken(zip, "its zip64 end record is damaged");
    count = Little(end64, 32, 8);
    directory_size = Little(end64, 40, 8);
    directory_offset = Little(end64, 48, 8);
  }
  if (directory_offset > end_offset || directory_size > end_offset - directory_offset) {
    return Broken(zip, "its central directory lies past the end of the file (the file is cut short?)");
  }
  if (directory_size > kMaxDirectoryBytes) return Broken(zip, "its central directory is too large");
  std::string directory(static_cast<std::size_t>(directory_size), '\0');
  if (auto failure = ReadExactly(zip, directory_offset, directory)) return *failure;

  std::vector<ImageZipMember> members;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (directory.size() - at < 46 || Little(directory, at, 4) != kCentralSignature) {
      return Broken(zip, "its central directory is damaged");
    }
    ImageZipMember member;
    const auto flags = static_cast<std::uint16_t>(Little(directory, at + 8, 2));
    member.encrypted = (flags & 1) != 0;
    member.method = static_cast<std::uint16_t>(Little(directory, at + 10, 2));
    member.crc = static_cast<std::uint32_t>(Little(directory, at + 16, 4));
    member.compressed_size = Little(directory, at + 20, 4);
    member.size = Little(directory, at + 24, 4);
    const std::size_t name_size = Little(directory, at + 28, 2);
    const std::size_t extra_size = Little(directory, at + 30, 2);
    const std::size_t comment_size = Little(directory, at + 32, 2);
    member.header_offset = Little(directory, at + 42, 4);
    if (directory.size() - at - 46 < name_size + extra_size + comment_size) {
      return Broken(zip, "its central directory is damaged");
    }
    member.name = directory.substr(at + 46, name_size);
    // The zip64 extra field holds, in this order, those of the three values whose 32-bit field is all ones.
    std::string_view extra(directory.data() + at + 46 + name_size, extra_size);
    while (extra.size() >= 4) {
      const std::size_t id = Little(extra, 0, 2);
      const std::size_t length = std::min<std::size_t>(Little(extra, 2, 2), extra.size() - 4);
      if (id == 1) {
        std::string_view values = extra.substr(4, length);
        const auto take = [&](std::uint64_t& field) {
          if (field != 0xFFFFFFFF || values.size() < 8) return;
          field = Little(values, 0, 8);
          values.remove_prefix(8);
        };
        take(member.size);
        take(member.compressed_size);
        take(member.header_offset);
      }
      extra.remove_prefix(4 + length);
    }
    if (member.header_offset > directory_offset || member.compressed_size > directory_offset - member.header_offset) {
      return Broken(zip, member.name + " reaches past the end of the file (the file is cut short?)");
    }
    members.push_back(std::move(member));
    at += 46 + name_size + extra_size + comment_size;
  }
  return members;
}

Result<std::uint64_t> ImageZipMemberData(DiscBytes& zip, const ImageZipMember& member) {
  std::string header(30, '\0');
  if (auto failure = ReadExactly(zip, member.header_offset, header)) return *failure;
  if (Little(header, 0, 4) != kLocalSignature) return Broken(zip, "the header of " + member.name + " is damaged");
  const std::uint64_t data = member.header_offset + 30 + Little(header, 26, 2) + Little(header, 28, 2);
  if (data > zip.Size() || member.compressed_size > zip.Size() - data) {
    return Broken(zip, member.name + " reaches past the end of the file (the file is cut short?)");
  }
  return data;
}

}  // namespace qob
