/*
 * Serves a CHD image's logical bytes by decompressing the hunk each read touches. ReadAt splits a
 * read at hunk boundaries. CopyFromHunk turns a copied hunk into its source and looks for it in a
 * small cache, and Decode reads the stored bytes and undoes their codec. The cache and its clock
 * sit under one mutex and the pool of decompressors under another, so decoding holds neither and
 * readers on different hunks overlap. The map must already point each copy at a hunk that holds
 * bytes, since CopyFromHunk refuses a copy of a copy.
 */
#include "disc/image/chd_frames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "disc/image/chd_codecs.h"

namespace qob::chd {
namespace {

// Each slot holds one whole decoded hunk, so the cache takes at most this many times hunk_bytes of
// memory.
constexpr std::size_t kCachedHunks = 8;

// The image's logical bytes, decompressed a hunk at a time; a few hunks are kept, shared by all readers.
class ChdFrames final : public DiscBytes {
 public:
  ChdFrames(std::shared_ptr<DiscBytes> file, Header header, std::vector<MapEntry> map)
      : file_(std::move(file)), header_(header), map_(std::move(map)) {}

  std::uint64_t Size() const override { return header_.logical_bytes; }
  const std::filesystem::path& Path() const override { return file_->Path(); }

  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    if (offset >= Size()) return std::size_t{0};
    // A read that runs past the image's end is shortened to it, and one that starts at or past the
    // end returns 0.
    const std::size_t total = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), Size() - offset));
    std::size_t done = 0;
    while (done < total) {
      const std::uint64_t position = offset + done;
      const std::uint64_t hunk = position / header_.hunk_bytes;
      const std::size_t within = static_cast<std::size_t>(position % header_.hunk_bytes);
      // Each piece stays within one hunk: with 19584-byte hunks, offset 19000 and 2048 bytes give
      // 584 bytes of hunk 0 from 19000, then 1464 of hunk 1 from 0.
      const std::size_t piece = std::min<std::size_t>(header_.hunk_bytes - within, total - done);
      if (auto failure = CopyFromHunk(hunk, within, buffer.subspan(done, piece))) return *failure;
      done += piece;
    }
    return total;
  }

 private:
  // An empty slot has the largest hunk index, which no hunk matches, and used 0, so empty slots
  // are filled before any full one is evicted.
  struct Slot {
    std::uint64_t hunk = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t used = 0;
    std::vector<unsigned char> bytes;
  };

  std::optional<Error> CopyFromHunk(std::uint64_t hunk, std::size_t within, std::span<char> out) {
    // A copy is read as the hunk it copies, which the map has made one that holds bytes.
    if (map_[hunk].kind == kSelf) {
      // A copy entry's offset holds the index of the hunk it copies.
      if (map_[hunk].offset >= hunk) return Damaged(hunk, "it copies a hunk that does not come before it");
      hunk = map_[hunk].offset;
      if (map_[hunk].kind == kSelf) return Damaged(hunk, "it copies a copy");
    }
    {
      std::lock_guard lock(cache_mutex_);
      for (Slot& slot : cache_) {
        if (slot.hunk == hunk) {
          // Stamps the slot with the newest clock value, so the least recently used slot has the
          // smallest.
          slot.used = ++clock_;
          std::memcpy(out.data(), slot.bytes.data() + within, out.size());
          return std::nullopt;
        }
      }
    }
    // Decoded without the lock, so that two readers decode two hunks at once.
    std::vector<unsigned char> fresh(header_.hunk_bytes);
    // A whole hunk is decoded even for the shorter last one, and within plus out.size() never
    // passes hunk_bytes.
    if (auto failure = Decode(hunk, fresh)) return failure;
    std::memcpy(out.data(), fresh.data() + within, out.size());
    std::lock_guard lock(cache_mutex_);
    Slot* oldest = &cache_[0];
    for (Slot& slot : cache_) {
      if (slot.hunk == hunk) return std::nullopt;  // another reader was quicker
      // Only a strictly smaller stamp moves the choice, so among ties the first slot is taken.
      if (slot.used < oldest->used) oldest = &slot;
    }
    oldest->hunk = hunk;
    oldest->used = ++clock_;
    // The swap hands the evicted bytes to fresh, freed on return, instead of copying the hunk.
    oldest->bytes.swap(fresh);
    return std::nullopt;
  }

  Error Damaged(std::uint64_t hunk, const std::string& reason) const {
    return Error{"cannot read", Path(), "hunk " + std::to_string(hunk) + " of the CHD image is damaged: " + reason};
  }

  std::optional<Error> Decode(std::uint64_t hunk, std::span<unsigned char> out) {
    const MapEntry& entry = map_[hunk];
    if (entry.kind == kParent) {
      return Error{"cannot read", Path(), "hunk " + std::to_string(hunk) + " lies in a parent CHD image"};
    }
    if (entry.zero) {
      std::fill(out.begin(), out.end(), 0);
      return std::nullopt;
    }
    // Exactly entry.length stored bytes are read from the file at entry.offset.
    std::vector<unsigned char> packed(entry.length);
    if (auto failure =
            ReadExactly(*file_, entry.offset, std::span<char>(reinterpret_cast<char*>(packed.data()), packed.size()))) {
      return failure;
    }
    if (entry.kind == kUncompressed) {
      std::memcpy(out.data(), packed.data(), out.size());
    } else {
      DecodersPtr decoders = TakeDecoders();
      // The kind indexes the header's codec tags. The decompressors go back to the pool before the
      // result is checked, so they return even when the hunk is damaged.
      std::optional<std::string> damaged = DecodeHunk(*decoders, header_.codecs[entry.kind], packed, out);
      GiveBack(std::move(decoders));
      if (damaged) return Damaged(hunk, *damaged);
    }
    // The plain map of an uncompressed image keeps no check values.
    if (header_.codecs[0] != 0 && Crc16(out) != entry.crc) return Damaged(hunk, "its check value does not match");
    return std::nullopt;
  }

  // A reader finding the pool empty gets new decompressors. GiveBack keeps at most four, and any
  // beyond that are destroyed.
  DecodersPtr TakeDecoders() {
    std::lock_guard lock(pool_mutex_);
    if (pool_.empty()) return MakeDecoders();
    DecodersPtr taken = std::move(pool_.back());
    pool_.pop_back();
    return taken;
  }
  void GiveBack(DecodersPtr decoders) {
    std::lock_guard lock(pool_mutex_);
    if (pool_.size() < 4) pool_.push_back(std::move(decoders));
  }

  std::shared_ptr<DiscBytes> file_;
  Header header_;
  std::vector<MapEntry> map_;
  std::mutex cache_mutex_;
  std::array<Slot, kCachedHunks> cache_;
  // Counts cache uses; it is guarded by cache_mutex_.
  std::uint64_t clock_ = 0;
  std::mutex pool_mutex_;
  std::vector<DecodersPtr> pool_;
};

}  // namespace

std::shared_ptr<DiscBytes> MakeFrames(std::shared_ptr<DiscBytes> file, Header header, std::vector<MapEntry> map) {
  return std::make_shared<ChdFrames>(std::move(file), header, std::move(map));
}

}  // namespace qob::chd
