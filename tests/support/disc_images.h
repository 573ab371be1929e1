#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

// Disc images made at test time from a disc folder by scripts/make-disc-image.py (xorriso, chdman, and raw sectors
// and the burner programs' formats written by the script itself).
namespace qob::testing {

struct ImageKind {
  const char* name;
  const char* file;     // the image's file name; a .bin alone is the .bin of the .cue before it
  const char* options;  // for the script
};

// Test names show the kind, not its bytes.
inline void PrintTo(const ImageKind& kind, std::ostream* out) {
  *out << kind.name;
}

// Every kind of image the menu reads, each made from the same folder.
inline const std::vector<ImageKind>& ImageKinds() {
  static const std::vector<ImageKind> kinds = {
      {"plain", "plain.iso", "--names plain"},
      {"joliet", "joliet.iso", "--names joliet"},
      {"rockridge", "rockridge.iso", "--names rockridge"},
      {"mode1_2352", "mode1.cue", "--names plain --mode MODE1/2352"},
      {"mode2_2352", "mode2.cue", "--names joliet --mode MODE2/2352"},
      {"bin_alone", "mode2.bin", nullptr},
      {"mode1_2048", "cooked.cue", "--names rockridge --mode MODE1/2048"},
      {"zip_iso", "zipped.zip", "--names joliet --inside zip"},
      {"zip_stored_iso", "stored.zip", "--names rockridge --inside zip-stored"},
      {"zip_bin_cue", "zipped-cue.zip", "--names plain --inside zip --member disc.cue --mode MODE2/2352"},
      {"iso_in_7z", "packed.7z", "--names joliet --inside 7z"},
      {"chd_from_iso", "iso.chd", "--names rockridge --mode MODE1/2048"},
      {"chd_cdlz", "cdlz.chd", "--names joliet --mode MODE1/2352 --codec cdlz"},
      {"chd_cdzl", "cdzl.chd", "--names plain --mode MODE2/2352 --codec cdzl"},
      {"chd_cdfl", "cdfl.chd", "--names joliet --mode MODE1/2352 --codec cdfl"},
      {"chd_uncompressed", "none.chd", "--names rockridge --mode MODE1/2352 --codec none"},
      {"nero", "nero.nrg", "--names joliet"},
      {"clonecd", "clone.ccd", "--names plain"},
      {"alcohol_2048", "cooked.mds", "--names rockridge --sector-size 2048"},
      {"alcohol_2448", "subcode.mds", "--names joliet --sector-size 2448"},
      {"cd_extra", "extra.cue", "--names rockridge --cd-extra binary --mode MODE1/2048"},
      {"cd_extra_wave", "extrawave.cue", "--names joliet --cd-extra wave --mode MODE1/2352"},
      {"nero_cd_extra", "extra.nrg", "--names joliet --cd-extra binary"},
      {"clonecd_cd_extra", "extra.ccd", "--names rockridge --cd-extra binary"},
      {"alcohol_cd_extra", "extra.mds", "--names plain --cd-extra binary --sector-size 2448"},
  };
  return kinds;
}

// Runs the image script: the image of folder (or .iso) written to out; true when it worked.
inline bool MakeImage(const std::filesystem::path& folder, const std::filesystem::path& out,
                      const std::string& options) {
  const std::string command = "python3 '" + std::string(QOB_SOURCE_DIR) + "/scripts/make-disc-image.py' " + options +
                              " '" + folder.string() + "' '" + out.string() + "'";
  return std::system(command.c_str()) == 0;
}

// A folder of images of the sample disc, one of each kind, kept in the build tree: made by the first test process
// that needs them (in a folder of its own, then renamed into place, so that tests running at once never see half an
// image) and made again when the sample disc's catalog or the script changes.
class SampleImages {
 public:
  static const SampleImages& Get() {
    static const SampleImages images;
    return images;
  }
  std::filesystem::path Of(const ImageKind& kind) const { return folder_ / kind.file; }
  const std::filesystem::path& Folder() const { return folder_; }
  bool ok() const { return ok_; }

 private:
  SampleImages() {
    const std::filesystem::path source(QOB_SOURCE_DIR);
    const auto stamp = [](const std::filesystem::path& file) {
      std::error_code ec;
      return std::to_string(std::filesystem::last_write_time(file, ec).time_since_epoch().count());
    };
    // The newest file of the sample disc: its archives change too, not only its catalog. The file clock's epoch
    // lies after today (libstdc++), so times before it are negative: start from the lowest time there is.
    std::filesystem::file_time_type newest = std::filesystem::file_time_type::min();
    std::error_code walk_ec;
    for (auto it = std::filesystem::recursive_directory_iterator(SampleDisc(), walk_ec);
         !walk_ec && it != std::filesystem::recursive_directory_iterator(); it.increment(walk_ec)) {
      std::error_code time_ec;
      newest = std::max(newest, it->last_write_time(time_ec));
    }
    folder_ = std::filesystem::path(QOB_BINARY_DIR) / "test-images" /
              (stamp(source / "scripts/make-disc-image.py") + "-" + stamp(source / "scripts/burner_images.py") + "-" +
               std::to_string(newest.time_since_epoch().count()));
    std::error_code ec;
    if (std::filesystem::is_directory(folder_, ec)) {
      ok_ = true;
      return;
    }
    std::filesystem::create_directories(folder_.parent_path(), ec);
    std::string pattern = (folder_.parent_path() / "making-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    const std::filesystem::path making = pattern;
    bool made = true;
    for (const ImageKind& kind : ImageKinds()) {
      if (kind.options != nullptr) made = made && MakeImage(SampleDisc(), making / kind.file, kind.options);
    }
    // Another process may have won the race; its images are as good as these.
    if (made) std::filesystem::rename(making, folder_, ec);
    std::filesystem::remove_all(making, ec);
    ok_ = made && std::filesystem::is_directory(folder_, ec);
  }
  static std::filesystem::path SampleDisc() { return std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc"; }

  std::filesystem::path folder_;
  bool ok_ = false;
};

inline std::string ReadHostFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteHostFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace qob::testing
