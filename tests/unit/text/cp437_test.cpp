// Code page 437 against the C library's own converter, every byte.
#include "text/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace qob {
namespace {

// Decodes each of the 256 byte values with Cp437ToUtf8 and with the C library's IBM437-to-UTF-8
// iconv converter, expecting the same bytes; one converter is opened and reused, and the test
// stops if it cannot be opened.
TEST(Cp437, EveryByteDecodesAsTheCLibraryConverterDoes) {
  iconv_t converter = ::iconv_open("UTF-8", "IBM437");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "the C library lacks IBM437";
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(::iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
    // iconv advanced out_at past the bytes it wrote, so out to out_at is exactly the converted
    // text.
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(byte))), std::string(out, out_at));
  }
  ::iconv_close(converter);
}

}  // namespace
}  // namespace qob
