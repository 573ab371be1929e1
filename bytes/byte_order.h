#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The one place numbers are read from and written to bytes in a fixed order: little endian for DOS's archive headers
// (ZIP, ARJ, ARC, LZH), ISO 9660's both-endian fields and the images of PC burning programs; big endian for CHD.
// Read from bytes known to be there; appended when a header is written anew.
namespace qob {

inline std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t Le64(const unsigned char* p) {
  return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

// A little-endian number of width bytes (at most 8).
inline std::uint64_t LittleEndian(const unsigned char* p, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | p[i];
  return value;
}
inline std::uint64_t LittleEndian(const char* p, std::size_t width) {
  return LittleEndian(reinterpret_cast<const unsigned char*>(p), width);
}

// A big-endian number of width bytes (at most 8).
inline std::uint64_t BigEndian(const unsigned char* p, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | p[i];
  return value;
}
inline std::uint64_t BigEndian(const char* p, std::size_t width) {
  return BigEndian(reinterpret_cast<const unsigned char*>(p), width);
}

// Appends value's low width bytes, least significant first.
inline void PutLittleEndian(std::string& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void Put16(std::string& out, std::uint32_t value) {
  PutLittleEndian(out, value, 2);
}

inline void Put32(std::string& out, std::uint32_t value) {
  PutLittleEndian(out, value, 4);
}

}  // namespace qob
