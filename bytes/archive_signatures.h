#pragma once

#include <string_view>

// The leading bytes of the archive formats that both a title and a disc image may come in, written once for the
// table of archive kinds and the table of image formats.
namespace qob {

inline constexpr std::string_view kZipLocalHeaderSignature("PK\x03\x04", 4);
inline constexpr std::string_view kZipEmptyArchiveSignature("PK\x05\x06", 4);
inline constexpr std::string_view kSevenZipSignature("7z\xBC\xAF\x27\x1C", 6);
inline constexpr std::string_view kRarSignature("Rar!\x1A\x07", 6);
inline constexpr std::string_view kCabSignature("MSCF\0\0\0\0", 8);

}  // namespace qob
