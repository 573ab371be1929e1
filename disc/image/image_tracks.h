#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bytes/disc_bytes.h"
#include "disc/image/sectors.h"

// The tracks of a disc image that keeps a table of contents (a cue sheet with several tracks or sessions, Nero,
// CloneCD, Alcohol), and the user data of the disc's file system read out of them.
//
// A disc burned in several sessions (a CD-Extra: music first, then data) keeps one file system, in its last data
// session, whose sector numbers count from the start of the whole disc, not from the start of its track.
namespace qob {

struct ImageTrack {
  int session = 1;
  int number = 0;
  bool audio = false;
  std::string mode;                      // as the image names it ("MODE1/2352", "mode 2, 2448 bytes"), for messages
  std::shared_ptr<DiscBytes> file;       // where its sectors lie (none for an audio track kept apart)
  std::uint64_t offset = 0;              // the byte of file where its first sector (INDEX 01) begins
  std::optional<SectorLayout> layout;    // of a data track: nothing when the menu cannot read its sectors
  std::optional<std::uint64_t> sectors;  // how many; nothing: up to the end of file
  std::optional<std::int64_t> address;   // its first sector's place on the disc (0 = the first track's INDEX 01)
};

// The user data of the file system of a disc of tracks: the first data track of the last session holding one,
// addressed as the disc addresses it (sector N of the result is sector N of the disc). Where the image does not say
// where the session starts, the sector headers or the file system itself tell it. image names the disc in messages.
Result<std::unique_ptr<DiscBytes>> OpenLastDataSession(const std::vector<ImageTrack>& tracks,
                                                       const std::filesystem::path& image);

// The file a disc image's description names, looked for beside it: only its file name counts (an image made on
// another machine names that machine's folders, and a description must never lead to another file of this host),
// letter case ignored when the exact name is absent.
Result<std::unique_ptr<DiscBytes>> OpenFileBeside(const std::filesystem::path& description, const std::string& named);

}  // namespace qob
