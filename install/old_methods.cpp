/*
 * Unpacks ZIP entries compressed by shrink or implode by handing them to an external Info-ZIP
 * unzip. WriteCopy rebuilds a small ZIP in the staging folder that holds only the chosen entries'
 * compressed bytes, each renamed to its position in the list. UnpackWithUnzip then spawns unzip on
 * that copy and polls it until it exits or the shared cancel flag is set. Checking each output
 * file in staging/out is left to the caller. UpdateCrc32 and its compile-time table compute the
 * ZIP CRC-32.
 */
#include "install/old_methods.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX headers need not declare environ; it is passed to posix_spawn so that unzip runs with this
// process's environment.
extern char** environ;

namespace qob {
namespace {

// Built at compile time: entry n is the register after shifting byte value n through eight
// shift-and-xor steps, so UpdateCrc32 needs one lookup per byte.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

// ZIP stores every field little-endian: Put16(out, 0x1234) appends 0x34 then 0x12, and Put32
// writes its low half first.
void Put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
// Reads a little-endian field from a header already in memory; the caller must make sure both
// bytes are there.
std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// A null flag means the work cannot be cancelled.
bool IsCancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load();
}

// Writes the copy: each entry's compressed bytes as they are, under the name of its position. An entry whose
// bytes cannot be copied is left out (unzip then writes nothing for it, and the installer says so).
std::optional<std::string> WriteCopy(ByteSource& source, const std::vector<const ZipEntryRecord*>& entries,
                                     const std::filesystem::path& copy, const std::atomic<bool>* cancel) {
  // Opening truncates any file already at this path.
  std::ofstream out(copy, std::ios::binary);
  if (!out) return "no se pudo crear una copia temporal del archivo";
  std::string central;
  std::uint64_t written = 0;
  std::uint32_t count = 0;
  std::array<char, 64 * 1024> buffer{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntryRecord& entry = *entries[i];
    unsigned char local[30];
    // These headers carry no zip64 fields, so sizes above 32 bits cannot be stored. Such entries
    // are skipped, as are entries whose local header cannot be read or lacks the PK\3\4 signature.
    if (entry.compressed_size > 0xFFFFFFFFu || entry.uncompressed_size > 0xFFFFFFFFu ||
        !ReadExactly(source, entry.local_header_offset, local, sizeof local) ||
        !(local[0] == 'P' && local[1] == 'K' && local[2] == 3 && local[3] == 4)) {
      continue;
    }
    // The name is the entry's position in entries, not in the copy, so a skipped entry leaves a
    // gap. With entry 1 skipped, the copy holds "0" and "2", and staging/out/<i> still matches the
    // caller's index i.
    const std::string name = std::to_string(i);
    const std::uint32_t flags = Le16(local + 6) & 0x0006u;  // implode's dictionary and tree choices stay
    std::string header;
    // In the local file header, the version needed comes from the source and the CRC and sizes
    // from the central-directory record. Every flag but the two kept is cleared, so no data
    // descriptor follows the data.
    Put32(header, 0x04034b50);
    Put16(header, Le16(local + 4));
    Put16(header, flags);
    Put16(header, entry.method);
    Put16(header, entry.dos_time);
    Put16(header, entry.dos_date);
    Put32(header, entry.crc32);
    Put32(header, static_cast<std::uint32_t>(entry.compressed_size));
    Put32(header, static_cast<std::uint32_t>(entry.uncompressed_size));
    Put16(header, static_cast<std::uint32_t>(name.size()));
    Put16(header, 0);
    header += name;

    std::string record;
    Put32(record, 0x02014b50);
    Put16(record, 0x0014);  // made on DOS: plain files, no Unix modes
    Put16(record, Le16(local + 4));
    Put16(record, flags);
    Put16(record, entry.method);
    Put16(record, entry.dos_time);
    Put16(record, entry.dos_date);
    Put32(record, entry.crc32);
    Put32(record, static_cast<std::uint32_t>(entry.compressed_size));
    Put32(record, static_cast<std::uint32_t>(entry.uncompressed_size));
    Put16(record, static_cast<std::uint32_t>(name.size()));
    for (int field = 0; field < 4; ++field) Put16(record, 0);  // extra, comment, disk, internal attributes
    Put32(record, 0);                                          // external attributes
    // The offset of this entry's local header in the copy is everything written before it; skipped
    // entries add nothing.
    Put32(record, static_cast<std::uint32_t>(written));
    record += name;

    // The data starts after the 30 fixed bytes plus the name and extra field whose lengths the
    // source's own local header gives.
    std::uint64_t from = entry.local_header_offset + sizeof local + Le16(local + 26) + Le16(local + 28);
    std::uint64_t left = entry.compressed_size;
    // All the compressed data is gathered before anything is written, so a short read drops the
    // entry without leaving a partial one in the copy.
    std::string data;
    bool complete = true;
    while (left > 0) {
      // Cancellation is checked before each chunk of at most 64 KiB.
      if (IsCancelled(cancel)) return "cancelado";
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      if (!ReadExactly(source, from, buffer.data(), chunk)) {
        complete = false;
        break;
      }
      data.append(buffer.data(), chunk);
      from += chunk;
      left -= chunk;
    }
    if (!complete) continue;
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    written += header.size() + data.size();
    central += record;
    ++count;
  }
  // The end record holds the central directory's offset in 32 bits, and that offset equals
  // written.
  if (written > 0xFFFFFFFFu) return "el archivo es demasiado grande para el extractor unzip";
  std::string end;
  Put32(end, 0x06054b50);
  Put32(end, 0);
  Put16(end, count);
  Put16(end, count);
  Put32(end, static_cast<std::uint32_t>(central.size()));
  Put32(end, static_cast<std::uint32_t>(written));
  Put16(end, 0);
  out.write(central.data(), static_cast<std::streamsize>(central.size()));
  out.write(end.data(), static_cast<std::streamsize>(end.size()));
  // Closing flushes the stream, and its state then also reports a failure of any earlier write.
  out.close();
  if (!out) return "no se pudo escribir una copia temporal del archivo";
  return std::nullopt;
}

}  // namespace

// In the ZIP format, method 1 is shrink and method 6 is implode.
bool NeedsOldMethodExtractor(const ZipEntryRecord& entry) {
  return entry.method == 1 || entry.method == 6;
}

// The register is inverted on entry and on exit, so 0 starts a fresh CRC and a returned value can
// be passed back in: feeding "ab" at once, or "a" then "b", gives the same result.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ at[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::optional<std::string> UnpackWithUnzip(ByteSource& source, const std::vector<const ZipEntryRecord*>& entries,
                                           const std::filesystem::path& unzip, const std::filesystem::path& staging,
                                           const std::atomic<bool>* cancel) {
  // The names are fixed, so two calls with the same staging folder would overwrite each other's
  // copy and output.
  const std::filesystem::path copy = staging / "copy.zip";
  const std::filesystem::path out = staging / "out";
  if (auto failure = WriteCopy(source, entries, copy, cancel)) return failure;
  std::error_code ec;
  // A folder that already exists is not an error for create_directory.
  std::filesystem::create_directory(out, ec);
  if (ec) return "no se pudo crear una carpeta temporal";

  const std::string log = (staging / "unzip.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // unzip's input and output go to /dev/null, so it can neither wait on a prompt nor write to the
  // terminal. Its errors go to staging/unzip.log, created with mode 0600.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // -qq silences unzip, -o overwrites without asking and -d names the output folder.
  std::vector<std::string> words = {unzip.string(), "-qq", "-o", copy.string(), "-d", out.string()};
  std::vector<char*> argv;
  // argv points into words, which must live until posix_spawn returns.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn, not posix_spawnp: no PATH search is made, so unzip must be a path.
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number rather than setting errno.
  if (spawned != 0) return "no se pudo ejecutar " + unzip.string() + ": " + std::strerror(spawned);

  int status = 0;
  // Polling every 10 ms instead of blocking lets a cancel set while unzip runs be seen; EINTR only
  // retries the wait.
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return "no se pudo esperar al extractor unzip";
    // On cancel, the child is killed and then reaped with a blocking wait, so no zombie is left.
    if (IsCancelled(cancel)) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return "cancelado";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Exit status 127 is the usual report of a child that could not exec unzip, so it counts as a
  // failed start.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "no se pudo ejecutar " + unzip.string();
  if (WIFSIGNALED(status)) return "el extractor unzip terminó con la señal " + std::to_string(WTERMSIG(status));
  // Other statuses name trouble with some entries; each entry's file is checked on its own.
  return std::nullopt;
}

}  // namespace qob
