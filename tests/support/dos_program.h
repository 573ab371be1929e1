#pragma once

#include <cstdint>
#include <string>

namespace qob::testing {

// A DOS .COM program of a few dozen bytes that creates the file `name` in the current folder, writes `text` into
// it and ends with exit code 0 (1 when the file cannot be created). Assembled by hand, loaded at 100h:
//
//   100 B4 3C        mov ah,3Ch         ; create a file
//   102 31 C9        xor cx,cx          ; normal attributes
//   104 BA nn nn     mov dx,name
//   107 CD 21        int 21h
//   109 72 15        jc  fail
//   10B 89 C3        mov bx,ax          ; the handle
//   10D B4 40        mov ah,40h         ; write
//   10F B9 nn nn     mov cx,length
//   112 BA nn nn     mov dx,text
//   115 CD 21        int 21h
//   117 B4 3E        mov ah,3Eh         ; close
//   119 CD 21        int 21h
//   11B B8 00 4C     mov ax,4C00h       ; end, exit code 0
//   11E CD 21        int 21h
//   120 B8 01 4C fail: mov ax,4C01h     ; end, exit code 1
//   123 CD 21        int 21h
//   125 name, a zero byte, then text
inline std::string DosProgramThatWrites(const std::string& name, const std::string& text) {
  const std::uint16_t name_at = 0x125;
  const auto text_at = static_cast<std::uint16_t>(name_at + name.size() + 1);
  const auto length = static_cast<std::uint16_t>(text.size());
  auto word = [](std::uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  };
  using namespace std::string_literals;  // the code holds zero bytes
  std::string program = "\xB4\x3C\x31\xC9\xBA"s + word(name_at) + "\xCD\x21\x72\x15\x89\xC3\xB4\x40\xB9"s +
                        word(length) + "\xBA"s + word(text_at) +
                        "\xCD\x21\xB4\x3E\xCD\x21\xB8\x00\x4C\xCD\x21\xB8\x01\x4C\xCD\x21"s;
  program += name;
  program += '\0';
  program += text;
  return program;
}

}  // namespace qob::testing
