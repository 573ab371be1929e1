#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

// The codecs a CHD image's hunks are compressed with: zlib's deflate, LZMA and the CD codecs (cdzl, cdlz, cdfl),
// which keep a frame's sector and subcode apart and may drop what can be computed again.
namespace qob::chd {

// Decompressors kept between hunks, for one reader at a time.
struct Decoders;
struct DecodersDeleter {
  void operator()(Decoders* decoders) const;
};
using DecodersPtr = std::unique_ptr<Decoders, DecodersDeleter>;
DecodersPtr MakeDecoders();

// Whether the menu can undo codec (a tag of the header).
bool KnownCodec(std::uint32_t codec);

// Decompresses a hunk stored with codec into out, which it must fill exactly; the reason when it cannot.
std::optional<std::string> DecodeHunk(Decoders& decoders, std::uint32_t codec, std::span<const unsigned char> in,
                                      std::span<unsigned char> out);

}  // namespace qob::chd
