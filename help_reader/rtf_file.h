#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qob {

// Reads a whole help document file into bytes. Only a regular file of at most kMaxRtfBytes is read, and opening
// never blocks, so a FIFO or a device (also behind a symbolic link) is refused at once. Gives why it could not be
// read, in words ("not a regular file", "larger than 8 MiB" or the system's message), or nothing on success.
std::optional<std::string> ReadRtfFileBytes(const std::filesystem::path& file, std::string& bytes);

}  // namespace qob
