#include "tools/qobcat/json.h"

#include <cstdio>

namespace qob {

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) text_ += ',';
  if (level.layout == Layout::kOnePerLine) text_ += '\n';
  level.empty = false;
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  text_ += '{';
  levels_.push_back({});
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  levels_.pop_back();
  text_ += '}';
  return *this;
}

JsonWriter& JsonWriter::BeginArray(Layout layout) {
  BeforeValue();
  text_ += '[';
  levels_.push_back({true, layout});
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  if (levels_.back().layout == Layout::kOnePerLine) text_ += '\n';
  levels_.pop_back();
  text_ += ']';
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  text_ += JsonString(name);
  text_ += ':';
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view utf8) {
  BeforeValue();
  text_ += JsonString(utf8);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view text) {
  text_ += text;
  return *this;
}

void JsonWriter::Flush(std::ostream& out) {
  out << text_;
  text_.clear();
}

}  // namespace qob
