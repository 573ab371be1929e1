#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace qob {

// What a caller may need to tell apart about a failure; most callers only show the message.
enum class ErrorKind {
  kOther,
  kNotFound,        // nothing there by that name
  kNotAFile,        // there, but a folder, a device, a FIFO...
  kOutsideDisc,     // the path leaves the disc (by "..", a rooted path, a drive letter or a link)
  kCancelled,       // stopped on the person's request
  kBadDestination,  // a folder no installation may write into (home itself, the root, the disc...)
  kNotThisFormat,   // the bytes are not of the format asked for (no ZIP end record, no ISO 9660 volume...)
  kCutShort,        // the format's own records say more bytes should follow than the file has
  kDamaged,         // the bytes are of the format but its records contradict themselves
  kTooLarge,        // larger than the program reads of its kind
  kOutOfMemory,     // what was read did not fit in memory
};

// Why something the core was asked to do failed: the one error shape of every core library, returned as a value.
struct Error {
  std::string what;            // what failed, as a verb phrase: "cannot read", "cannot start"
  std::filesystem::path path;  // the file or program concerned; may be empty
  std::string reason;          // why, in words: "No such file or directory", "larger than 8 MiB"
  ErrorKind kind = ErrorKind::kOther;

  // "cannot read /disc/MENU/ficheros.txt: No such file or directory" (parts that are empty are left out).
  std::string Message() const {
    std::string message = what;
    if (!path.empty()) message += (message.empty() ? "" : " ") + path.string();
    if (!reason.empty()) message += (message.empty() ? "" : ": ") + reason;
    return message;
  }
};

// A value, or the error that took its place.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}      // NOLINT: implicit on purpose
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit on purpose

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace qob
