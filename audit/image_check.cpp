#include "audit/image_check.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "audit/checksums.h"
#include "disc/image/chd_image.h"
#include "disc/image/image_formats.h"

namespace qob {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

std::string Hex(const std::array<unsigned char, 20>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

ImageFileCheck CheckChd(std::shared_ptr<DiscBytes> file) {
  ImageFileCheck check;
  Result<ChdImage> chd = OpenChd(std::move(file));
  if (!chd) {
    check.checked = "the CHD image's header and map";
    check.damage = chd.error().reason;
    return check;
  }
  const bool has_sha1 =
      std::any_of(chd->data_sha1.begin(), chd->data_sha1.end(), [](unsigned char b) { return b != 0; });
  if (chd->hunks_checked) check.checked = "the CHD image's hunks, each against its check value";
  if (has_sha1)
    check.checked += std::string(check.checked.empty() ? "the CHD image's" : ", and its") +
                     " data against the SHA-1 its header keeps";
  if (check.checked.empty()) return check;  // chdman keeps neither for an uncompressed image
  ChecksumState sums;
  std::vector<char> buffer(kPiece);
  DiscBytes& frames = *chd->frames;
  for (std::uint64_t offset = 0; offset < frames.Size();) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), frames.Size() - offset));
    Result<std::size_t> got = frames.ReadAt(offset, std::span<char>(buffer.data(), want));
    if (!got || *got == 0) {
      check.damage = got ? "its data ends before the size its header gives" : got.error().reason;
      return check;
    }
    sums.Update(buffer.data(), *got);
    offset += *got;
    check.bytes_read = offset;
  }
  const std::string sha1 = sums.Finish().sha1;
  if (has_sha1 && sha1 != Hex(chd->data_sha1)) {
    check.damage = "the SHA-1 of its data is " + sha1 + ", its header keeps " + Hex(chd->data_sha1);
  }
  return check;
}

// Only what the archive's own records and check values contradict is damage: a member the installer would refuse
// (encrypted, a method it lacks) is no sign of it.
ImageFileCheck CheckArchive(DiscBytes& file, const ImageFormat& format, const ArchiveAuditOptions& options) {
  ImageFileCheck check;
  check.checked = "the " + std::string(format.name) + " archive holding the image, each member against its CRC";
  const ArchiveAudit audit = AuditArchive(file, options);
  check.bytes_read = audit.bytes_read;
  if (audit.fault != ArchiveFault::kNone && audit.fault != ArchiveFault::kEntries) {
    check.damage = audit.reason;
  } else if (!audit.failed.empty()) {
    for (const EntryIssue& issue : audit.failed) {
      if (!check.damage.empty()) check.damage += "; ";
      check.damage += issue.name + ": " + issue.reason;
    }
  }
  return check;
}

}  // namespace

ImageFileCheck CheckImageFile(const std::filesystem::path& location, const ArchiveAuditOptions& options) {
  Result<std::unique_ptr<DiscBytes>> opened = OpenHostFile(location);
  Result<ImageProbe> probe = opened ? ProbeImage(location, std::shared_ptr<DiscBytes>(std::move(*opened)))
                                    : Result<ImageProbe>(opened.error());
  if (!probe) return ImageFileCheck{"the image file", "cannot be read: " + probe.error().reason, 0};
  const ImageFormat& format = RecogniseImage(*probe, true);
  if (format.role == ImageRole::kArchive) return CheckArchive(*probe->file, format, options);
  if (StartsWithChdTag(probe->head())) return CheckChd(probe->file);
  return {};
}

}  // namespace qob
