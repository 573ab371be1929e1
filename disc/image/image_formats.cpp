/*
 * Keeps the table of disc image formats and every lookup over it. Each row pairs a recogniser,
 * shown a probe of the file's name and first bytes, with an opener that turns the file into
 * 2048-byte user data and says whether DOSBox can mount it. ProbeImage reads the head once, and
 * RecogniseImage asks the rows in order, falling back to the ISO row. The CloneCD, Alcohol and
 * Nero openers hand their tracks to OpenLastDataSession. The other functions read the rows'
 * extensions to name formats, to decide which files in a folder open by themselves, and to build
 * message and file-dialog text.
 */
#include "disc/image/image_formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <system_error>

#include "bytes/archive_signatures.h"
#include "bytes/whole_file.h"
#include "bytes/zip_directory.h"
#include "disc/image/chd_image.h"
#include "disc/image/clonecd_image.h"
#include "disc/image/cue_sheet.h"
#include "disc/image/image_tracks.h"
#include "disc/image/iso_index.h"
#include "disc/image/mds_image.h"
#include "disc/image/nrg_image.h"
#include "disc/image/raw_sectors.h"
#include "disc/image/sectors.h"
#include "text/text_ops.h"

namespace qob {
namespace {

// The extension is lower-cased first, so "GAME.CUE" matches ".cue". A name without an extension
// gives an empty string, which no row lists.
bool NamedAs(const ImageProbe& probe, const ImageFormat& format) {
  const std::string extension = ExtensionOf(probe.location.filename().string());
  return std::find(format.extensions.begin(), format.extensions.end(), extension) != format.extensions.end();
}

// A head shorter than the magic never matches, so memcmp never reads past the bytes the probe
// holds.
bool StartsWith(std::span<const char> head, std::string_view magic) {
  return head.size() >= magic.size() && std::memcmp(head.data(), magic.data(), magic.size()) == 0;
}

// Errors pass through unchanged; a success becomes shared because ImageUserData holds a
// shared_ptr.
Result<ImageUserData> UserData(Result<std::unique_ptr<DiscBytes>> data, bool mountable = false) {
  if (!data) return data.error();
  return ImageUserData{std::shared_ptr<DiscBytes>(std::move(*data)), mountable};
}

Result<ImageUserData> FromTracks(const ImageProbe& probe, Result<std::vector<ImageTrack>> tracks) {
  if (!tracks) return tracks.error();
  return UserData(OpenLastDataSession(*tracks, probe.location));
}

// Cue sheets.
bool IsCueSheet(const ImageProbe& probe, const ImageFormat& format) {
  // The first word also counts, so a cue sheet under another name is still recognised.
  return NamedAs(probe, format) || LooksLikeCueSheet(probe.head());
}
Result<ImageUserData> OpenCue(const ImageProbe& probe, const ImageFormat& format) {
  // Any failure to read the sheet whole within kMaxCueSheetBytes is reported as the file being no
  // cue sheet.
  Result<WholeFile> text = ReadAll(*probe.file, kMaxCueSheetBytes);
  if (!text) return Error{"cannot open", probe.location, "not a cue sheet (" + text.error().reason + ")"};
  const std::string_view sheet(text->bytes.get(), text->size);
  Result<std::unique_ptr<DiscBytes>> data = OpenCueSheet(probe.location, sheet);
  if (!data) return data.error();
  // The sheet is parsed a second time only for the mountable flag. If this parse fails, the image
  // opens anyway but is not mountable.
  Result<std::vector<CueTrack>> tracks = ParseCueSheet(sheet, probe.location);
  return UserData(std::move(data), format.dosbox_mounts && tracks && CueSheetIsPlain(*tracks));
}

// CHD.
bool IsChd(const ImageProbe& probe, const ImageFormat&) {
  return StartsWithChdTag(probe.head());
}
Result<ImageUserData> OpenChdFile(const ImageProbe& probe, const ImageFormat&) {
  return UserData(OpenChdImage(probe.file));
}

// CloneCD.
bool IsCloneCd(const ImageProbe& probe, const ImageFormat& format) {
  return NamedAs(probe, format) || StartsAsCloneCd(probe.head());
}
Result<ImageUserData> OpenCloneCd(const ImageProbe& probe, const ImageFormat& format) {
  // The row's first data extension is passed on (".img" for CloneCD, ".mdf" for Alcohol) as the
  // name of its data file.
  return FromTracks(probe, ReadCloneCdTracks(probe.location, *probe.file, format.data_extensions.front()));
}

// Alcohol.
bool IsMds(const ImageProbe& probe, const ImageFormat&) {
  return LooksLikeMds(probe.head());
}
Result<ImageUserData> OpenMds(const ImageProbe& probe, const ImageFormat& format) {
  return FromTracks(probe, ReadMdsTracks(probe.location, *probe.file, format.data_extensions.front()));
}

// Nero.
bool IsNrg(const ImageProbe& probe, const ImageFormat&) {
  return LooksLikeNrg(*probe.file);
}
Result<ImageUserData> OpenNrg(const ImageProbe& probe, const ImageFormat&) {
  return FromTracks(probe, ReadNrgTracks(probe.location, probe.file));
}

// ISO 9660: the file is the user data.
bool IsIso(const ImageProbe& probe, const ImageFormat&) {
  // Recognised by its volume descriptor alone, whatever the file is named.
  return IsoVolumeSize(*probe.file).has_value();
}
Result<ImageUserData> OpenIso(const ImageProbe& probe, const ImageFormat& format) {
  // The probed file is returned as it stands, since its bytes are already 2048-byte sectors.
  return ImageUserData{probe.file, format.dosbox_mounts};
}

// A raw .bin alone.
bool IsRaw(const ImageProbe& probe, const ImageFormat&) {
  return StartsWithSectorSync(probe.head());
}
Result<ImageUserData> OpenRaw(const ImageProbe& probe, const ImageFormat&) {
  return UserData(OpenRawSectors(probe.file));
}

// Archives. A self-extracting ZIP begins with its program: it is known by its end record (an ISO 9660 image, whose
// last file may well be a ZIP of its own, was recognised before).
bool IsZip(const ImageProbe& probe, const ImageFormat&) {
  // The end record catches a self-extracting ZIP whose head is a program.
  return StartsWith(probe.head(), kZipLocalHeaderSignature) || StartsWith(probe.head(), kZipEmptyArchiveSignature) ||
         EndsAsZip(*probe.file);
}
bool Is7z(const ImageProbe& probe, const ImageFormat&) {
  return StartsWith(probe.head(), kSevenZipSignature);
}
bool IsRar(const ImageProbe& probe, const ImageFormat&) {
  return StartsWith(probe.head(), kRarSignature);
}

const std::vector<ImageFormat>& Table() {
  // Order matters. ISO comes before raw sectors, and archives come last so RecogniseImage can skip
  // them. The three booleans are dosbox_mounts, read_in_zip and unpack_to_cache.
  static const std::vector<ImageFormat> table = {
      {"cue sheet",
       ImageRole::kDescriptor,
       {".cue"},
       {".bin"},
       IsCueSheet,
       OpenCue,
       true,
       true,
       false,
       {"application/x-cue"}},
      {"CHD", ImageRole::kImage, {".chd"}, {}, IsChd, OpenChdFile, false, false, true, {"application/x-mame-chd"}},
      {"CloneCD",
       ImageRole::kDescriptor,
       {".ccd"},
       {".img", ".sub"},
       IsCloneCd,
       OpenCloneCd,
       false,
       false,
       false,
       {"application/x-clonecd-control"}},
      {"Alcohol",
       ImageRole::kDescriptor,
       {".mds"},
       {".mdf"},
       IsMds,
       OpenMds,
       false,
       false,
       false,
       {"application/x-alcohol-mds"}},
      {"Nero", ImageRole::kImage, {".nrg"}, {}, IsNrg, OpenNrg, false, false, false, {"application/x-nrg"}},
      {"ISO 9660",
       ImageRole::kImage,
       {".iso"},
       {},
       IsIso,
       OpenIso,
       true,
       true,
       false,
       {"application/x-cd-image", "application/x-iso9660-image"}},
      {"raw sectors", ImageRole::kImage, {".bin"}, {}, IsRaw, OpenRaw, false, true, false, {}},
      {"ZIP", ImageRole::kArchive, {".zip"}, {}, IsZip, nullptr, false, false, false, {}},
      {"7z", ImageRole::kArchive, {".7z"}, {}, Is7z, nullptr, false, false, false, {}},
      {"RAR", ImageRole::kArchive, {".rar"}, {}, IsRar, nullptr, false, false, false, {}},
  };
  return table;
}

bool Holds(const std::vector<std::string_view>& extensions, std::string_view extension) {
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace

std::span<const ImageFormat> ImageFormats() {
  return Table();
}

Result<ImageProbe> ProbeImage(const std::filesystem::path& location, std::shared_ptr<DiscBytes> file) {
  ImageProbe probe{location, std::move(file)};
  // Up to 64 bytes are read. first_size records how many, so head() of a shorter file is shorter.
  Result<std::size_t> got = probe.file->ReadAt(0, probe.first);
  if (!got) return got.error();
  probe.first_size = *got;
  return probe;
}

const ImageFormat& IsoImageFormat() {
  for (const ImageFormat& format : Table()) {
    // The row is found by its open function rather than by position, so reordering the table keeps
    // this right.
    if (format.open == OpenIso) return format;
  }
  return Table().front();
}

const ImageFormat& RecogniseImage(const ImageProbe& probe, bool archives) {
  for (const ImageFormat& format : Table()) {
    if (format.role == ImageRole::kArchive && !archives) continue;
    if (format.recognise(probe, format)) return format;
  }
  // With no match, the ISO reader's error explains why the file is no disc image.
  return IsoImageFormat();
}

std::string ExtensionOf(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Folders are stripped first, so a dot in a folder name never counts. "C:\games\Disc.BIN" gives
  // ".bin", and ".cue" alone gives an empty string.
  if (dot == std::string_view::npos || dot == 0) return {};
  return AsciiLowercase(name.substr(dot));
}

const ImageFormat* FormatNamed(std::string_view name) {
  const std::string extension = ExtensionOf(name);
  for (const ImageFormat& format : Table()) {
    if (Holds(format.extensions, extension)) return &format;
  }
  return nullptr;
}

bool HasImageExtension(std::string_view name) {
  const std::string extension = ExtensionOf(name);
  return std::any_of(Table().begin(), Table().end(), [&](const ImageFormat& format) {
    return format.role != ImageRole::kArchive &&
           (Holds(format.extensions, extension) || Holds(format.data_extensions, extension));
  });
}

bool FoundAsDiscImage(const std::filesystem::path& file) {
  const ImageFormat* format = FormatNamed(file.filename().string());
  // ".img", ".sub" and ".mdf" are no row's own extension, so FormatNamed gives null for them and
  // they are never found alone. Of the data extensions, only ".bin" gets past here.
  if (format == nullptr || format->role == ImageRole::kArchive) return false;
  const std::string extension = ExtensionOf(file.filename().string());
  for (const ImageFormat& descriptor : Table()) {
    // Only descriptors that list this extension as a data file are checked. For "Game.bin" these
    // are Game.cue, Game.CUE and Game.Cue; if any exists, the .bin is left to the sheet.
    if (!Holds(descriptor.data_extensions, extension)) continue;
    for (std::string_view own : descriptor.extensions) {
      // Written in small letters, in capitals, or with a capital first, as programs of each kind of host do.
      std::string upper(own);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The first letter after the dot is upper case and the rest is as written: ".cue" gives
      // ".Cue".
      const std::string capital = "." + upper.substr(1, 1) + std::string(own.substr(2));
      for (const std::string& written : {std::string(own), upper, capital}) {
        std::error_code ec;
        // An error while checking counts as the descriptor being absent, since exists with an
        // error_code returns false then.
        if (std::filesystem::exists(std::filesystem::path(file).replace_extension(written), ec)) return false;
      }
    }
  }
  return true;
}

std::string ImageExtensionsText() {
  std::string text;
  for (const ImageFormat& format : Table()) {
    // Archives are left out of this list, though they are still recognised.
    if (format.role == ImageRole::kArchive) continue;
    for (std::string_view extension : format.extensions) {
      text += (text.empty() ? "" : ", ") + std::string(extension);
    }
  }
  return text;
}

std::string ImageNamePatterns() {
  std::string patterns;
  std::vector<std::string_view> named;
  // A data file opens by itself too (its bytes say which format it is), as the folder discovery finds it.
  const auto add = [&](std::string_view extension) {
    // ".bin" appears both as the cue sheet's data extension and as raw sectors' own extension. It
    // is added once: "*.bin *.BIN".
    if (Holds(named, extension)) return;
    named.push_back(extension);
    std::string upper(extension);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    patterns += (patterns.empty() ? "*" : " *") + std::string(extension) + " *" + upper;
  };
  for (const ImageFormat& format : Table()) {
    // Archive rows are included here, unlike in ImageExtensionsText, so the dialog can pick a
    // zipped image.
    for (std::string_view extension : format.extensions) add(extension);
    for (std::string_view extension : format.data_extensions) add(extension);
  }
  return patterns;
}

}  // namespace qob
