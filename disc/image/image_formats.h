#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/disc_bytes.h"

// THE table of disc image formats: one row per kind of file the menu opens as a disc, in the order they are
// recognised, which is also the order of preference where several could serve (a cue sheet before its .bin, an ISO
// before a raw .bin). Opening an image file, the choice of an archive's member, the unpacked cache, the shelf's
// discovery, the file dialog's filter and the messages that list the kinds all read it; a new format is one reader
// in this folder and one row here.
namespace qob {

// What a format is shown to recognise and open an image file: the file as named, its bytes and their first ones.
inline constexpr std::size_t kImageHeadBytes = 64;
struct ImageProbe {
  std::filesystem::path location;
  std::shared_ptr<DiscBytes> file;
  std::array<char, kImageHeadBytes> first{};
  std::size_t first_size = 0;  // fewer than kImageHeadBytes in a shorter file
  std::span<const char> head() const { return {first.data(), first_size}; }
};

// An image file's user data (2048-byte sectors), and whether a PC emulator can mount the file itself as the disc.
struct ImageUserData {
  std::shared_ptr<DiscBytes> user_data;
  bool mountable = false;
};

enum class ImageRole {
  kImage,       // the disc's sectors are in the file itself (ISO 9660, a raw .bin, CHD, Nero)
  kDescriptor,  // a description of the disc beside its data files (a cue sheet, CloneCD's .ccd, Alcohol's .mds)
  kArchive,     // an archive holding one of the others, opened by disc/archived
};

struct ImageFormat {
  std::string_view name;  // as a person knows it
  ImageRole role = ImageRole::kImage;
  // The extensions a person names such a file with, lower case with the dot; the first is the usual one.
  std::vector<std::string_view> extensions;
  // A descriptor's data files beside it (.bin; .img and .sub; .mdf), read through it and never opened alone.
  std::vector<std::string_view> data_extensions;
  // Whether the probe's file is of this format; rows are asked in the table's order, so a row may rely on the ones
  // before it having said no.
  bool (*recognise)(const ImageProbe& probe, const ImageFormat& format) = nullptr;
  // The user data of such a file; none for an archive.
  Result<ImageUserData> (*open)(const ImageProbe& probe, const ImageFormat& format) = nullptr;
  // DOSBox's imgmount reads such a file as it stands (ISO 9660; a cue sheet of one session, data first).
  bool dosbox_mounts = false;
  // Inside a ZIP it is read in place, stored or deflated, rather than unpacked.
  bool read_in_zip = false;
  // Every read of it decodes (CHD): its user data is unpacked once into the cache when there is one.
  bool unpack_to_cache = false;
  // The desktop's names for it (shared-mime-info and the package's own MIME file); none for archives, which the
  // menu never claims as a whole.
  std::vector<std::string_view> mime_types;
};

// Every format, in the order of recognition.
std::span<const ImageFormat> ImageFormats();

// The first 64 bytes of file, read once for every row to look at.
Result<ImageProbe> ProbeImage(const std::filesystem::path& location, std::shared_ptr<DiscBytes> file);

// The first format that recognises probe, archives only when archives is set; the ISO 9660 row when none does, as
// its reader says best why a file is no disc image.
const ImageFormat& RecogniseImage(const ImageProbe& probe, bool archives);

// The ISO 9660 row: the format a disc's kept user data is written in.
const ImageFormat& IsoImageFormat();

// A file name's extension as the table writes them: from the last dot of its last name, lower case (".iso"); empty
// for a name without one or whose only dot begins it.
std::string ExtensionOf(std::string_view name);

// The format a file name's extension says, by the extensions a person names such files with; none for any other.
const ImageFormat* FormatNamed(std::string_view name);

// Whether a file name ends in an extension disc images, their descriptors or their data files are written with.
bool HasImageExtension(std::string_view name);

// Whether a file found in a folder is a disc image to open by itself: a format's own extension, but an archive's
// (a folder of downloads holds many archives that are no disc; a zipped image is opened by naming it), and a data
// file whose descriptor lies beside it (a .bin beside its .cue is read through the sheet).
bool FoundAsDiscImage(const std::filesystem::path& file);

// The images' extensions for a message, in the table's order: ".cue, .chd, ...".
std::string ImageExtensionsText();

// The patterns of a file dialog's filter for every format, its data files' and its archives' extensions included,
// each once, in small and capital letters: "*.cue *.CUE *.bin *.BIN ...".
std::string ImageNamePatterns();

}  // namespace qob
