#include "audit/checksums.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <climits>
#include <new>

namespace qob {
namespace {

std::string Hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string FinishDigest(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1) return {};
  return Hex(digest, length);
}

}  // namespace

struct ChecksumState::Digests {
  EVP_MD_CTX* md5 = nullptr;
  EVP_MD_CTX* sha1 = nullptr;
};

std::string FileChecksums::Crc32Hex() const {
  const unsigned char bytes[4] = {static_cast<unsigned char>(crc32 >> 24), static_cast<unsigned char>(crc32 >> 16),
                                  static_cast<unsigned char>(crc32 >> 8), static_cast<unsigned char>(crc32)};
  return Hex(bytes, sizeof bytes);
}

ChecksumState::ChecksumState() : crc_(static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0))), digests_(new Digests) {
  digests_->md5 = EVP_MD_CTX_new();
  digests_->sha1 = EVP_MD_CTX_new();
  if (digests_->md5 == nullptr || digests_->sha1 == nullptr ||
      EVP_DigestInit_ex(digests_->md5, EVP_md5(), nullptr) != 1 ||
      EVP_DigestInit_ex(digests_->sha1, EVP_sha1(), nullptr) != 1) {
    EVP_MD_CTX_free(digests_->md5);
    EVP_MD_CTX_free(digests_->sha1);
    delete digests_;
    throw std::bad_alloc();  // only a library without memory (or without MD5) fails here
  }
}

ChecksumState::~ChecksumState() {
  EVP_MD_CTX_free(digests_->md5);
  EVP_MD_CTX_free(digests_->sha1);
  delete digests_;
}

void ChecksumState::Update(const void* bytes, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  EVP_DigestUpdate(digests_->md5, at, size);
  EVP_DigestUpdate(digests_->sha1, at, size);
  // zlib takes a 32-bit length.
  while (size > 0) {
    const std::size_t chunk = size < UINT_MAX ? size : UINT_MAX;
    crc_ = static_cast<std::uint32_t>(::crc32(crc_, at, static_cast<uInt>(chunk)));
    at += chunk;
    size -= chunk;
  }
}

FileChecksums ChecksumState::Finish() {
  FileChecksums sums;
  sums.crc32 = crc_;
  sums.md5 = FinishDigest(digests_->md5);
  sums.sha1 = FinishDigest(digests_->sha1);
  return sums;
}

FileChecksums ChecksumsOf(const void* bytes, std::size_t size) {
  ChecksumState state;
  state.Update(bytes, size);
  return state.Finish();
}

}  // namespace qob
