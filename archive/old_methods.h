#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_directory.h"
#include "bytes/disc_bytes.h"
#include "text/error.h"

// PKZIP 1.x compression (shrink, implode), which libarchive does not read, unpacked by Info-ZIP unzip in a private
// folder. unzip never sees the archive's own names: it gets a copy of the chosen entries named by number, so its
// name conversions and wildcard matching play no part, and the installer names the files itself.
namespace qob {

// The Info-ZIP unzip that unpacks the old methods: given when it is not empty, else "unzip" found on the program
// search path; empty when there is none.
std::filesystem::path FindUnzip(const std::filesystem::path& given);

// Runs program (label: its name in messages and in staging/<label>.log, which gets its standard error) with words
// after its name, in folder when given, standard input from the null device and standard output to out_file, and
// waits for it; an error, its reason in words, when it could not be run or was killed, ErrorKind::kCancelled when
// cancel was set. exit_status, when given, gets its exit status. An argument vector, never a shell.
std::optional<Error> RunExtractor(const std::filesystem::path& program, const std::string& label,
                                  std::vector<std::string> words, const std::string& out_file,
                                  const std::filesystem::path& staging, const std::atomic<bool>* cancel,
                                  int* exit_status = nullptr, const std::filesystem::path& folder = {});

// Whether the in-process reader (libarchive) unpacks entries of a ZIP compression method; shrink and implode go
// through Info-ZIP unzip instead (NeedsOldMethodExtractor).
bool LibarchiveReadsMethod(std::uint16_t method);

// Whether libarchive lacks the entry's method and Info-ZIP unzip has it.
bool NeedsOldMethodExtractor(const ArchiveEntry& entry);

// A ZIP file holding chosen entries' compressed bytes as they are, each named by a number, for unzip to read. The
// bytes go straight to the file: memory stays small whatever the entries' sizes.
class OldMethodCopy {
 public:
  explicit OldMethodCopy(const std::filesystem::path& file);
  // Copies entry's bytes, read from source, as the entry named number; an error (its reason in words), and nothing
  // kept, when they cannot be read whole (or the copy cannot be written).
  std::optional<Error> Add(DiscBytes& source, const ArchiveEntry& entry, std::size_t number,
                           const std::atomic<bool>* cancel);
  // Writes the directory and closes the file; an error when the copy could not be written.
  std::optional<Error> Finish();

 private:
  std::filesystem::path file_;
  std::ofstream out_;
  std::string central_;
  std::uint64_t written_ = 0;
  std::uint32_t count_ = 0;
  std::array<char, 64 * 1024> buffer_{};
};

// What unzip made of the entries it was given: failure when it could not be run at all or was cancelled
// (ErrorKind::kCancelled); else the entries it said it could not unpack, by number, with the reason (their files, if
// any, are not theirs).
struct UnzipUnpack {
  std::optional<Error> failure;
  std::map<std::size_t, std::string> bad_entries;
};

// Copies the given entries of source into staging/copy.zip as entries "0", "1", ... (in the order given), runs
// unzip on it into staging/out and waits for it. Entry i's bytes are then in staging/out/<i> unless unzip could not
// write it or names it among the bad entries.
UnzipUnpack UnpackWithUnzip(DiscBytes& source, const std::vector<const ArchiveEntry*>& entries,
                            const std::filesystem::path& unzip, const std::filesystem::path& staging,
                            const std::atomic<bool>* cancel);

// What unzip -t said of a copy's entries: by entry number, empty when its data unpacked with the right CRC, else the
// problem in words. An entry unzip did not name is missing. failure: unzip could not be run (or was cancelled).
struct UnzipTest {
  std::map<std::size_t, std::string> results;
  std::optional<Error> failure;
};

// Tests a copy made by OldMethodCopy with unzip -t, its listing kept in staging.
UnzipTest TestWithUnzip(const std::filesystem::path& copy, const std::filesystem::path& unzip,
                        const std::filesystem::path& staging, const std::atomic<bool>* cancel);

}  // namespace qob
