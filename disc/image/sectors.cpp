#include "disc/image/sectors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qob {
namespace {

class SectorSource final : public DiscBytes {
 public:
  SectorSource(std::shared_ptr<DiscBytes> raw, std::uint64_t start, SectorLayout layout)
      : raw_(std::move(raw)), start_(start), layout_(layout) {
    const std::uint64_t raw_size = raw_->Size();
    sectors_ = raw_size > start_ ? (raw_size - start_) / layout_.sector_size : 0;
  }

  std::uint64_t Size() const override { return sectors_ * kUserDataSize; }
  const std::filesystem::path& Path() const override { return raw_->Path(); }

  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    const std::uint64_t size = Size();
    if (offset >= size) return std::size_t{0};
    const std::size_t total = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    std::vector<char> chunk;  // per call, so that threads may read at once
    std::size_t done = 0;
    while (done < total) {
      const std::uint64_t position = offset + done;
      const std::uint64_t first = position / kUserDataSize;
      const std::uint64_t last = (offset + total - 1) / kUserDataSize;
      // Whole runs of sectors in one read: a read per sector would cost a system call every 2 KiB.
      const std::uint64_t count = std::min<std::uint64_t>(last - first + 1, kChunkSectors);
      chunk.resize(static_cast<std::size_t>(count * layout_.sector_size));
      if (auto failure = ReadExactly(*raw_, start_ + first * layout_.sector_size, chunk)) return *failure;
      for (std::uint64_t s = 0; s < count && done < total; ++s) {
        const std::uint64_t within = (offset + done) % kUserDataSize;
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(kUserDataSize - within, total - done));
        std::memcpy(buffer.data() + done, chunk.data() + s * layout_.sector_size + layout_.data_offset + within, piece);
        done += piece;
      }
    }
    return total;
  }

 private:
  static constexpr std::uint64_t kChunkSectors = 64;
  std::shared_ptr<DiscBytes> raw_;
  std::uint64_t start_;
  SectorLayout layout_;
  std::uint64_t sectors_ = 0;
};

}  // namespace

std::unique_ptr<DiscBytes> MakeSectorBytes(std::shared_ptr<DiscBytes> raw, std::uint64_t start, SectorLayout layout) {
  return std::make_unique<SectorSource>(std::move(raw), start, layout);
}

bool StartsWithSectorSync(std::span<const char> bytes) {
  return bytes.size() >= kSectorSync.size() && std::memcmp(bytes.data(), kSectorSync.data(), kSectorSync.size()) == 0;
}

std::optional<SectorLayout> LayoutOfSectors(DiscBytes& file, std::uint64_t offset, std::uint32_t sector_size) {
  if (sector_size == kUserDataSize) return SectorLayout{kUserDataSize, 0};
  if (sector_size == 2336) return SectorLayout{2336, 8};  // MODE2 without sync and header: the subheader first
  if (sector_size != kRawSectorSize && sector_size != 2448) return std::nullopt;
  std::array<char, 24> head{};
  if (ReadExactly(file, offset, head) || !StartsWithSectorSync(head)) return std::nullopt;
  const auto mode = static_cast<unsigned char>(head[15]);
  if (mode == 1) return SectorLayout{sector_size, 16};
  // MODE2 form 1 (the submode's bit 5 clear); form 2 holds no file system.
  if (mode == 2 && (static_cast<unsigned char>(head[18]) & 0x20) == 0) return SectorLayout{sector_size, 24};
  return std::nullopt;
}

// Minute, second and frame in BCD, with two seconds of lead-in before address 0.
std::optional<std::int64_t> RawSectorAddress(DiscBytes& file, std::uint64_t offset) {
  std::array<char, 16> header{};
  if (ReadExactly(file, offset, header) || !StartsWithSectorSync(header)) return std::nullopt;
  const auto byte = [&](int i) { return static_cast<unsigned char>(header[static_cast<std::size_t>(i)]); };
  return (std::int64_t{FromBcd(byte(12))} * 60 + FromBcd(byte(13))) * 75 + FromBcd(byte(14)) - 150;
}

}  // namespace qob
