// qobcat's JSON writer: escaping of every string, commas and nesting, and the one-element-a-line layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tools/qobcat/json.h"

namespace qob {
namespace {

TEST(QobcatJson, StringsAreEscapedAndOtherBytesKept) {
  struct Case {
    std::string text;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"tab\tCR\rLF\n", R"("tab\u0009CR\u000DLF\u000A")"},
      {std::string("nul\0end", 7), R"("nul\u0000end")"},
      {"\x1B[2J\x07\x1F\x7F", R"("\u001B[2J\u0007\u001F\u007F")"},
      {"/ stays", R"("/ stays")"},
      {"Ñandú ¿?", R"("Ñandú ¿?")"},
      // Not UTF-8 (a Windows-1252 byte, a lone continuation byte, C1 as one byte): kept as it is.
      {"\xD1\x80\x9B", "\"\xD1\x80\x9B\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(JsonString(c.text), c.json);
    JsonWriter writer;
    writer.String(c.text);
    EXPECT_EQ(writer.Text(), c.json);
  }
}

TEST(QobcatJson, CommasAndNestingAreTheWriters) {
  JsonWriter json;
  json.BeginObject()
      .Key("n")
      .Number(std::int64_t{-3})
      .Key("u")
      .Number(std::size_t{18446744073709551615U})
      .Key("t")
      .Bool(true)
      .Key("f")
      .Bool(false)
      .Key("z")
      .Null()
      .Member("k\"ey", "v")
      .Key("empty")
      .BeginArray()
      .EndArray()
      .Key("nested")
      .BeginArray()
      .BeginObject()
      .EndObject()
      .BeginArray()
      .Number(1)
      .Number(2)
      .EndArray()
      .String("s")
      .EndArray()
      .EndObject();
  EXPECT_EQ(json.Text(), R"({"n":-3,"u":18446744073709551615,"t":true,"f":false,"z":null,"k\"ey":"v","empty":[],)"
                         R"("nested":[{},[1,2],"s"]})");
}

TEST(QobcatJson, OnePerLineArraysAndFlushing) {
  struct Case {
    int elements;
    std::string json;
  };
  const std::vector<Case> cases = {
      {0, "{\"a\":[\n],\"b\":1}\n"},
      {1, "{\"a\":[\n{\"i\":0}\n],\"b\":1}\n"},
      {3, "{\"a\":[\n{\"i\":0},\n{\"i\":1},\n{\"i\":2}\n],\"b\":1}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elements);
    std::ostringstream out;
    JsonWriter json;
    json.BeginObject().Key("a").BeginArray(JsonWriter::Layout::kOnePerLine);
    for (int i = 0; i < c.elements; ++i) {
      json.BeginObject().Key("i").Number(i).EndObject();
      json.Flush(out);  // what was written goes out; the writer still knows a comma comes next
      EXPECT_EQ(json.Text(), "");
    }
    json.EndArray().Key("b").Number(1).EndObject().Raw("\n");
    json.Flush(out);
    EXPECT_EQ(out.str(), c.json);
  }
}

}  // namespace
}  // namespace qob
