#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audit/archive_audit.h"
#include "audit/image_check.h"
#include "catalog/title_store.h"
#include "disc/disc.h"

// Every title's archive on a disc checked against the disc and the catalog: found, sound as the installer would
// unpack it, sizes as the catalog gives them, the same bytes under several titles; and an image against the size
// it declares.
namespace qob {

struct TitleAudit {
  std::int64_t index = 0;
  std::string file_name;  // the catalog's FileName, UTF-8
  std::string zip_path;   // the archive's path as the menu builds it, UTF-8
  std::string disc_path;  // where the disc holds it; empty when missing
  ArchiveAudit archive;
  // Size disagreements with the catalog, in words; they do not make the title unsound.
  std::vector<std::string> warnings;
  std::vector<std::int64_t> same_bytes_as;  // other titles whose archive has the same bytes (size and SHA-1)

  bool Sound() const { return archive.Sound(); }
};

struct ImageAudit {
  std::uint64_t declared = 0;  // bytes the volume descriptor declares; 0 when it declares none
  std::uint64_t actual = 0;
  ImageFileCheck file;  // the image file against its own check values, read as it lies
  bool Complete() const { return declared == 0 || actual >= declared; }
  bool Sound() const { return Complete() && file.damage.empty(); }
};

struct DiscAudit {
  std::vector<TitleAudit> titles;  // in catalog order; records that name no archive are left out
  std::int64_t records = 0;
  std::int64_t without_archive = 0;
  std::optional<ImageAudit> image;

  std::int64_t Unsound() const;
  std::int64_t WithWarnings() const;
  std::int64_t Duplicated() const;
  bool Sound() const { return Unsound() == 0 && (!image || image->Sound()); }
};

struct DiscAuditProgress {
  std::int64_t titles_done = 0;
  std::int64_t titles_total = 0;
  std::uint64_t bytes_done = 0;
};

struct DiscAuditOptions {
  ArchiveAuditOptions archive;
  // Called before each title and once at the end; keep it short.
  std::function<void(const DiscAuditProgress&)> on_progress;
};

// Checks every record's archive, each read once; a record whose archive is the same file as an earlier record's
// shares that record's findings without a second read. An image disc's file is checked against its own check values
// too (CheckImageFile), read from where the disc lies.
DiscAudit AuditDisc(const TitleStore& store, const Disc& disc, const DiscAuditOptions& options = {});

// Catalog sizes against the archive: the zipped size against the file's, the unzipped size against the sum of its
// entries (both in whole kilobytes, as the catalog keeps them); one line each where they differ.
std::vector<std::string> SizeWarnings(const TitleStore& store, std::int64_t index, const ArchiveAudit& archive);

}  // namespace qob
