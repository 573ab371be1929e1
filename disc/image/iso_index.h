#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/disc_bytes.h"

// The file tree of an ISO 9660 image as libarchive's reader presents it, with where each file's bytes lie.
namespace qob {

struct IsoEntry {
  std::string path;  // UTF-8, "/" between names, no leading "/"; version suffixes (";1") and a bare final "." gone
  std::uint64_t size = 0;
  bool is_file = false;  // a regular file; folders and everything else are false
  bool is_folder = false;
  // A symbolic link (Rock Ridge), and where it points as the image records it: never followed by the index, only by
  // Disc::Resolve, which keeps it inside the image.
  bool is_link = false;
  std::string link_target;
  // Where the file's bytes begin in the image's user data, when they lie there as they are, in one run (every
  // file of a plain ISO 9660 image); nothing for a file the reader transforms (zisofs) or spreads over extents.
  std::optional<std::uint64_t> offset;
};

struct IsoIndex {
  std::vector<IsoEntry> entries;
  // Set when the walk stopped before the end of the tree (a cut image): the entries above are still good.
  std::optional<Error> stopped;
};

// Which names to read: those libarchive prefers (Rock Ridge, else Joliet, else ISO 9660), or the ISO 9660 (8.3)
// names alone.
enum class IsoNames { kPreferred, kPlain };

// Walks the tree of an image's user data once, reading directories and the first bytes of each file only.
// An image libarchive cannot read at all, or a tree of absurd size, is an error.
Result<IsoIndex> ReadIsoIndex(DiscBytes& image, IsoNames names);

// The folders of the ISO 9660 (8.3) tree that hold a file of this name, letter case ignored: the root ("") and its
// first-level folders, read from those folders' own records alone, as the menu looks for its catalog, without
// walking the whole tree. Nothing when the image has no such tree or a record that only the whole walk reads right.
std::optional<std::vector<std::string>> PlainFoldersHolding(DiscBytes& image, std::string_view file_name);

// An index as bytes to keep between runs (with a check value), and back: nothing when the bytes fail any check.
std::string EncodeIsoIndex(const IsoIndex& index);
std::optional<IsoIndex> DecodeIsoIndex(std::string_view bytes);

// What the primary volume descriptor says about an image's size, in bytes; nothing when there is none.
std::optional<std::uint64_t> IsoVolumeSize(DiscBytes& image);

// The volume label of the primary volume descriptor (sector 16) in an image file's first bytes, blanks trimmed;
// empty when they hold no ISO 9660 volume.
std::string IsoVolumeLabel(std::string_view head);

}  // namespace qob
