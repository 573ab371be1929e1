#pragma once

#include <concepts>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qob {

// A JSON string literal of UTF-8 text: quotes, backslashes and control characters escaped (\u00XX); other bytes,
// invalid UTF-8 included, are kept as they are.
std::string JsonString(std::string_view utf8);

// Compact JSON written as it is built: commas and nesting are the writer's, the caller only says what comes next.
// Misuse (a value with no key inside an object, an unbalanced end) is a programming error and is not checked.
class JsonWriter {
 public:
  // How an array's elements are laid out: all on one line, or each on a line of its own after the opening bracket
  // with the closing bracket on a line of its own ("[\n1,\n2\n]"), for long lists a person reads or greps.
  enum class Layout { kCompact, kOnePerLine };

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray(Layout layout = Layout::kCompact);
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view utf8);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  template <std::integral Integer>
  requires(!std::same_as<Integer, bool>) JsonWriter& Number(Integer value) {
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
  }
  // A key and its value in one call, for the many flat members.
  JsonWriter& Member(std::string_view name, std::string_view utf8) { return Key(name).String(utf8); }

  // Text outside the JSON value, such as the newline that ends a record of a JSON-lines stream.
  JsonWriter& Raw(std::string_view text);
  const std::string& Text() const { return text_; }
  // Writes what was built so far to out and forgets it, so a long document never sits whole in memory.
  void Flush(std::ostream& out);

 private:
  struct Level {
    bool empty = true;
    Layout layout = Layout::kCompact;
  };
  void BeforeValue();

  std::string text_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace qob
