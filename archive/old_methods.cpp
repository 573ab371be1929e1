#include "archive/old_methods.h"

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
#include <map>
#include <span>
#include <sstream>
#include <thread>

#include "archive/entry_reasons.h"
#include "bytes/byte_order.h"
#include "host/host_paths.h"
#include "text/translate.h"

extern char** environ;

namespace qob {
namespace {

bool IsCancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load();
}

// Runs unzip with words after its name, standard output to out_file and standard error to staging/unzip.log, and
// waits for it, as RunExtractor does.
std::optional<Error> RunUnzip(const std::filesystem::path& unzip, std::vector<std::string> words,
                              const std::string& out_file, const std::filesystem::path& staging,
                              const std::atomic<bool>* cancel, int* exit_status = nullptr) {
  return RunExtractor(unzip, "unzip", std::move(words), out_file, staging, cancel, exit_status);
}

}  // namespace

std::optional<Error> RunExtractor(const std::filesystem::path& program, const std::string& label,
                                  std::vector<std::string> words, const std::string& out_file,
                                  const std::filesystem::path& staging, const std::atomic<bool>* cancel,
                                  int* exit_status, const std::filesystem::path& folder) {
  const std::string log = (staging / (label + ".log")).string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  words.insert(words.begin(), program.string());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The extractors take settings from their environment (arj's ARJ_SW holds switches): none reach them.
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "ARJ_SW=", 7) != 0) environment.push_back(*variable);
  }
  environment.push_back(nullptr);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return ReasonError(CannotRunReason(program.string(), std::strerror(spawned)));

  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return ReasonError(CannotWaitReason(label));
    if (IsCancelled(cancel)) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return CancelledError();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return ReasonError(CannotRunReason(program.string()));
  if (WIFSIGNALED(status)) return ReasonError(KilledReason(label, WTERMSIG(status)));
  // Other statuses name trouble with some entries; each entry is looked at on its own.
  if (exit_status != nullptr) *exit_status = WEXITSTATUS(status);
  return std::nullopt;
}

OldMethodCopy::OldMethodCopy(const std::filesystem::path& file) : file_(file), out_(file, std::ios::binary) {}

std::optional<Error> OldMethodCopy::Add(DiscBytes& source, const ArchiveEntry& entry, std::size_t number,
                                        const std::atomic<bool>* cancel) {
  // Reads size bytes at offset into buffer: an error when they are not all there.
  const auto read = [&source](std::uint64_t offset, void* buffer, std::size_t size) -> std::optional<Error> {
    Result<std::size_t> got = source.ReadAt(offset, std::span<char>(static_cast<char*>(buffer), size));
    if (!got) return SourceReadError(got.error());
    if (*got < size) return EndsEarlyError();
    return std::nullopt;
  };
  if (!out_) return ReasonError(Translate(entry_reason::kCopyNotMade));
  unsigned char local[30];
  if (entry.compressed_size > 0xFFFFFFFFu || entry.uncompressed_size > 0xFFFFFFFFu) return EndsEarlyError();
  if (auto failure = read(entry.local_header_offset, local, sizeof local)) return failure;
  if (!(local[0] == 'P' && local[1] == 'K' && local[2] == 3 && local[3] == 4)) return EndsEarlyError();
  const std::string name = std::to_string(number);
  const std::uint32_t flags = Le16(local + 6) & 0x0006u;  // implode's dictionary and tree choices stay
  // The fields a local header and a directory record share, from "version needed" to the name's length.
  const auto shared_fields = [&](std::string& out) {
    Put16(out, Le16(local + 4));
    Put16(out, flags);
    Put16(out, entry.method);
    Put16(out, entry.dos_time);
    Put16(out, entry.dos_date);
    Put32(out, entry.crc32);
    Put32(out, static_cast<std::uint32_t>(entry.compressed_size));
    Put32(out, static_cast<std::uint32_t>(entry.uncompressed_size));
    Put16(out, static_cast<std::uint32_t>(name.size()));
  };
  std::string header;
  Put32(header, 0x04034b50);
  shared_fields(header);
  Put16(header, 0);  // extra
  header += name;

  std::string record;
  Put32(record, 0x02014b50);
  Put16(record, 0x0014);  // made on DOS: plain files, no Unix modes
  shared_fields(record);
  for (int field = 0; field < 4; ++field) Put16(record, 0);  // extra, comment, disk, internal attributes
  Put32(record, 0);                                          // external attributes
  Put32(record, static_cast<std::uint32_t>(written_));
  record += name;

  // The bytes go straight to the copy, a block at a time; an entry that cannot be read whole is taken back.
  out_.seekp(static_cast<std::streamoff>(written_));
  out_.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::uint64_t from = entry.local_header_offset + sizeof local + Le16(local + 26) + Le16(local + 28);
  std::uint64_t left = entry.compressed_size;
  while (left > 0) {
    if (IsCancelled(cancel)) return CancelledError();
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
    if (auto failure = read(from, buffer_.data(), chunk)) return failure;
    out_.write(buffer_.data(), static_cast<std::streamsize>(chunk));
    from += chunk;
    left -= chunk;
  }
  written_ += header.size() + entry.compressed_size;
  central_ += record;
  ++count_;
  return std::nullopt;
}

std::optional<Error> OldMethodCopy::Finish() {
  if (!out_) return ReasonError(Translate(entry_reason::kCopyNotMade));
  if (written_ > 0xFFFFFFFFu) return ReasonError(Translate(entry_reason::kTooLargeForUnzip));
  std::string end;
  Put32(end, 0x06054b50);
  Put32(end, 0);
  Put16(end, count_);
  Put16(end, count_);
  Put32(end, static_cast<std::uint32_t>(central_.size()));
  Put32(end, static_cast<std::uint32_t>(written_));
  Put16(end, 0);
  out_.seekp(static_cast<std::streamoff>(written_));
  out_.write(central_.data(), static_cast<std::streamsize>(central_.size()));
  out_.write(end.data(), static_cast<std::streamsize>(end.size()));
  out_.close();
  if (!out_) return ReasonError(Translate(entry_reason::kCopyNotWritten));
  // An entry taken back at the end may have left bytes past the new end.
  std::error_code ec;
  std::filesystem::resize_file(file_, written_ + central_.size() + end.size(), ec);
  if (ec) return ReasonError(Translate(entry_reason::kCopyNotWritten));
  return std::nullopt;
}

std::filesystem::path FindUnzip(const std::filesystem::path& given) {
  if (!given.empty()) return given;
  return FindProgramOnPath("unzip", ProgramSearchPath()).value_or("");
}

UnzipUnpack UnpackWithUnzip(DiscBytes& source, const std::vector<const ArchiveEntry*>& entries,
                            const std::filesystem::path& unzip, const std::filesystem::path& staging,
                            const std::atomic<bool>* cancel) {
  UnzipUnpack unpack;
  const std::filesystem::path copy = staging / "copy.zip";
  const std::filesystem::path out = staging / "out";
  OldMethodCopy writer(copy);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An entry whose bytes cannot be copied is left out: unzip then writes nothing for it, and the installer says so.
    writer.Add(source, *entries[i], i, cancel);
    if (IsCancelled(cancel)) {
      unpack.failure = CancelledError();
      return unpack;
    }
  }
  unpack.failure = writer.Finish();
  if (unpack.failure) return unpack;
  std::error_code ec;
  std::filesystem::create_directory(out, ec);
  if (ec) {
    unpack.failure = ReasonError(Translate(entry_reason::kNoTemporaryFolder));
    return unpack;
  }
  int status = 0;
  unpack.failure =
      RunUnzip(unzip, {"-qq", "-o", copy.string(), "-d", out.string()}, "/dev/null", staging, cancel, &status);
  if (unpack.failure || status == 0) return unpack;
  // unzip leaves a file, often empty, for an entry it could not unpack, and says which only when it tests: its
  // quiet extraction names no entry. Only an archive in trouble pays for the second run.
  UnzipTest test = TestWithUnzip(copy, unzip, staging, cancel);
  if (test.failure) {
    unpack.failure = test.failure;
    return unpack;
  }
  for (auto& [number, reason] : test.results) {
    if (!reason.empty()) unpack.bad_entries[number] = std::move(reason);
  }
  return unpack;
}

UnzipTest TestWithUnzip(const std::filesystem::path& copy, const std::filesystem::path& unzip,
                        const std::filesystem::path& staging, const std::atomic<bool>* cancel) {
  UnzipTest test;
  const std::filesystem::path listing = staging / "test.txt";
  test.failure = RunUnzip(unzip, {"-t", copy.string()}, listing.string(), staging, cancel);
  if (test.failure) return test;
  // "    testing: 3                        OK", or the problem in place of OK ("bad CRC 588ac16e  (should be ...)").
  std::ifstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t at = line.find("testing: ");
    if (at == std::string::npos) continue;
    std::istringstream words(line.substr(at + 9));
    std::size_t number = 0;
    if (!(words >> number)) continue;
    std::string outcome;
    std::getline(words >> std::ws, outcome);
    while (!outcome.empty() && (outcome.back() == ' ' || outcome.back() == '\r')) outcome.pop_back();
    // Data unzip cannot unpack: the entry's line ends there and the next line says why ("  error:  invalid
    // compressed data to unshrink").
    if (outcome.empty() && std::getline(in, line) && line.find("testing: ") == std::string::npos) {
      outcome = line;
      const std::size_t colon = outcome.find("error:");
      if (colon != std::string::npos) outcome.erase(0, colon + 6);
      outcome.erase(0, outcome.find_first_not_of(' '));
      while (!outcome.empty() && (outcome.back() == ' ' || outcome.back() == '\r')) outcome.pop_back();
    }
    if (outcome == "OK") {
      test.results[number].clear();
    } else if (outcome.find("bad CRC") != std::string::npos) {
      test.results[number] = Translate(entry_reason::kBadCrc);
    } else {
      test.results[number] = UnreadableDataReason(outcome.empty() ? std::string("unzip") : outcome);
    }
  }
  return test;
}

}  // namespace qob
