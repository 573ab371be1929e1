#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The checksums preservation tools list for a file: CRC-32 (zlib), MD5 and SHA-1 (OpenSSL's EVP), computed together
// over one pass of its bytes.
namespace qob {

struct FileChecksums {
  std::uint32_t crc32 = 0;
  std::string md5;   // 32 lower-case hex digits
  std::string sha1;  // 40 lower-case hex digits

  // The CRC as 8 lower-case hex digits.
  std::string Crc32Hex() const;
};

class ChecksumState {
 public:
  ChecksumState();
  ~ChecksumState();
  ChecksumState(const ChecksumState&) = delete;
  ChecksumState& operator=(const ChecksumState&) = delete;

  // Adds the next bytes of the file.
  void Update(const void* bytes, std::size_t size);
  // The checksums of every byte added; the state is spent afterwards.
  FileChecksums Finish();

 private:
  struct Digests;
  std::uint32_t crc_ = 0;
  Digests* digests_;
};

// The checksums of bytes held in memory.
FileChecksums ChecksumsOf(const void* bytes, std::size_t size);

}  // namespace qob
