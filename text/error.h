#pragma once

#include <filesystem>
#include <string>

namespace qob {

// Why something the core was asked to do failed: the one error shape of every core library, returned as a value.
struct Error {
  std::string what;            // what failed, as a verb phrase: "cannot read", "cannot start"
  std::filesystem::path path;  // the file or program concerned; may be empty
  std::string reason;          // why, in words: "No such file or directory", "larger than 8 MiB"

  // "cannot read /disc/MENU/ficheros.txt: No such file or directory" (parts that are empty are left out).
  std::string Message() const {
    std::string message = what;
    if (!path.empty()) message += (message.empty() ? "" : " ") + path.string();
    if (!reason.empty()) message += (message.empty() ? "" : ": ") + reason;
    return message;
  }
};

}  // namespace qob
