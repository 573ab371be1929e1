// Code page 850 against the C library's own converter, every byte, and the letters DOS archive names carry.
#include "text/cp850.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace qob {
namespace {

TEST(Cp850, EveryByteDecodesAsTheCLibraryConverterDoes) {
  iconv_t converter = ::iconv_open("UTF-8", "IBM850");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "the C library lacks IBM850";
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(::iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
    EXPECT_EQ(Cp850ToUtf8(std::string(1, static_cast<char>(byte))), std::string(out, out_at));
  }
  ::iconv_close(converter);
}

TEST(Cp850, SpanishLettersOfDosNames) {
  struct Case {
    const char* cp850;
    const char* utf8;
  };
  const Case cases[] = {
      {"A\xA5O.TXT", "AÑO.TXT"},
      {"\xE9LTIMO", "ÚLTIMO"},
      {"CANCI\xE0N", "CANCIÓN"},
      {"a\xA4o", "año"},
      {"\x90XITO", "ÉXITO"},
      {"\xB5NGEL", "ÁNGEL"},
      {"\xD6NDICE", "ÍNDICE"},
      {"ping\x81ino", "pingüino"},
      {"\xA8Qu\x82?", "¿Qué?"},
      {"\xB0\xDB", "░█"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Cp850ToUtf8(c.cp850), c.utf8);
  }
}

}  // namespace
}  // namespace qob
