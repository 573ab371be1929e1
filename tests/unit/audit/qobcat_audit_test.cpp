// qobcat verify and export as a person runs them, on the disc of make_audit_disc.py, the sample disc and bad images:
// exit statuses, output a JSON and a CSV reader take, and a datafile xmllint finds valid against the Logiqx DTD's
// shape (the subset this program writes, kept here).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/disc_images.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

using qob::testing::RunCommand;

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

std::string Qobcat(const std::filesystem::path& disc, const std::string& words) {
  return std::string(QOB_BINARY_DIR) + "/qobcat --disc " + Quoted(disc) + " " + words;
}

const std::filesystem::path kSampleDisc = QOB_SOURCE_DIR "/sample-disc";

// The elements and attributes of a Logiqx datafile that this program writes, as the Logiqx DTD declares them.
constexpr const char* kDatafileDtd = R"(<!ELEMENT datafile (header?, game+)>
<!ATTLIST datafile build CDATA #IMPLIED>
<!ELEMENT header (name, description, category?, version, date?, author, email?, homepage?, url?, comment?)>
<!ELEMENT name (#PCDATA)>
<!ELEMENT description (#PCDATA)>
<!ELEMENT category (#PCDATA)>
<!ELEMENT version (#PCDATA)>
<!ELEMENT date (#PCDATA)>
<!ELEMENT author (#PCDATA)>
<!ELEMENT email (#PCDATA)>
<!ELEMENT homepage (#PCDATA)>
<!ELEMENT url (#PCDATA)>
<!ELEMENT comment (#PCDATA)>
<!ELEMENT game (comment*, description, year?, manufacturer?, rom*)>
<!ATTLIST game name CDATA #REQUIRED>
<!ATTLIST game sourcefile CDATA #IMPLIED>
<!ELEMENT year (#PCDATA)>
<!ELEMENT manufacturer (#PCDATA)>
<!ELEMENT rom EMPTY>
<!ATTLIST rom name CDATA #REQUIRED>
<!ATTLIST rom size CDATA #REQUIRED>
<!ATTLIST rom crc CDATA #IMPLIED>
<!ATTLIST rom sha1 CDATA #IMPLIED>
<!ATTLIST rom md5 CDATA #IMPLIED>
<!ATTLIST rom status (baddump|nodump|good|verified) "good">
)";

class QobcatAudit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new testing::TempFolder();
    const std::string make =
        "python3 '" QOB_SOURCE_DIR "/tests/unit/audit/make_audit_disc.py' '" + (*root_ / "fixture").string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  static std::filesystem::path Disc() { return *root_ / "fixture" / "disc"; }
  static inline testing::TempFolder* root_ = nullptr;
};

TEST_F(QobcatAudit, ExitStatusSaysWhetherEverythingIsSound) {
  struct Case {
    std::filesystem::path disc;
    std::string words;
    int status;
    std::string output;  // a part of standard output and error
  };
  const std::vector<Case> cases = {
      // The sample disc's catalog sizes are made up: warnings, not faults.
      {kSampleDisc, "verify", 0, " 0 unsound, "},
      {Disc(), "verify", 1, "14 archives: 4 sound, 10 unsound, 1 with sizes unlike the catalog's, 2 sharing"},
      {Disc(), "verify", 1, "..\\MAL\\CRC.ZIP\tbad-entries"},
      {Disc(), "verify --format csv", 1, "index,file_name,zip_path,status,"},
      {Disc(), "verify --format xml", 2, "unknown format xml"},
      {Disc(), "verify 3", 2, "usage: qobcat [--disc DISC] verify"},
      {Disc(), "export", 2, "export needs --format"},
      {Disc(), "export --format text", 2, "unknown format text"},
      {Disc(), "export --format csv", 0, "index,Title,lblArchivo,"},
      {Disc(), "export --format csv --verify", 0, ",status,reason,size,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const auto outcome = RunCommand(Qobcat(c.disc, c.words) + " 2>&1");
    EXPECT_EQ(outcome.status, c.status) << outcome.out;
    EXPECT_NE(outcome.out.find(c.output), std::string::npos) << outcome.out;
  }
}

TEST_F(QobcatAudit, JsonAndCsvReadersTakeTheOutputAndAgree) {
  // Python's own readers: the JSON report and the CSV report (RFC 4180: CR LF, quoted fields) give the same statuses
  // and checksums; every CSV line ends in CR LF.
  const std::filesystem::path json = *root_ / "verify.json";
  const std::filesystem::path csv = *root_ / "verify.csv";
  RunCommand(Qobcat(Disc(), "verify --format json >" + Quoted(json)));
  RunCommand(Qobcat(Disc(), "verify --format csv >" + Quoted(csv)));
  const std::string check =
      "python3 -c \"import csv, json, sys\n"
      "report = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "raw = open(sys.argv[2], 'rb').read()\n"
      "assert raw.count(b'\\n') == raw.count(b'\\r\\n') == len(report['titles']) + 1, 'lines end in CR LF'\n"
      "rows = list(csv.DictReader(open(sys.argv[2], newline='', encoding='utf-8')))\n"
      "for title, row in zip(report['titles'], rows, strict=True):\n"
      "    sums = title['checksums'] or {'crc32': '', 'md5': '', 'sha1': ''}\n"
      "    assert (title['status'], sums['sha1'], str(title['size'])) == (row['status'], row['sha1'], row['size']), "
      "row\n"
      "print(report['summary']['unsound'], ' '.join(t['status'] for t in report['titles']))\n"
      "\" " +
      Quoted(json) + " " + Quoted(csv) + " 2>&1";
  const auto outcome = RunCommand(check);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(
      outcome.out,
      "10 sound sound sound bad-entries cut cut bad-entries sound bad-entries bad-entries not-zip bad-entries damaged "
      "missing\n");
}

TEST_F(QobcatAudit, CsvExportQuotesFieldsWithCommasAndLineBreaks) {
  // The sample disc's descriptions hold commas, and the detail view's description holds CR LF.
  const std::filesystem::path csv = *root_ / "export.csv";
  const auto status = RunCommand(Qobcat(kSampleDisc, "export --format csv >" + Quoted(csv)));
  EXPECT_EQ(status.status, 0);
  const std::filesystem::path details = *root_ / "details.json";
  RunCommand(Qobcat(kSampleDisc, "details 0 >" + Quoted(details)));
  const std::string check =
      "python3 -c \"import csv, json, sys\n"
      "rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
      "details = json.load(open(sys.argv[2], encoding='utf-8'))\n"
      "assert all(rows[0][k] == v for k, v in details.items()), (rows[0], details)\n"
      "assert '\\r\\n' in rows[0]['descripcion_de_fichero'] and ',' in rows[0]['descripcion_de_fichero']\n"
      "print(len(rows))\n"
      "\" " +
      Quoted(csv) + " " + Quoted(details) + " 2>&1";
  const auto outcome = RunCommand(check);
  const auto count = RunCommand(Qobcat(kSampleDisc, "count"));
  EXPECT_EQ(outcome.out, count.out);
}

TEST_F(QobcatAudit, DatExportIsAValidLogiqxDatafile) {
  // The datafile names the Logiqx DTD by its public and system identifiers; an XML catalog leads both to the subset
  // kept here, so xmllint validates against it without the network.
  const std::filesystem::path dtd = *root_ / "datafile.dtd";
  std::ofstream(dtd) << kDatafileDtd;
  const std::filesystem::path catalog = *root_ / "catalog.xml";
  std::ofstream(catalog) << "<?xml version=\"1.0\"?>\n"
                            "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n"
                            "  <public publicId=\"-//Logiqx//DTD ROM Management Datafile//EN\" uri=\"file://"
                         << dtd.string()
                         << "\"/>\n"
                            "  <system systemId=\"http://www.logiqx.com/Dats/datafile.dtd\" uri=\"file://"
                         << dtd.string() << "\"/>\n</catalog>\n";
  for (const std::filesystem::path& disc : {Disc(), kSampleDisc}) {
    SCOPED_TRACE(disc.string());
    const std::filesystem::path dat = *root_ / "export.dat";
    EXPECT_EQ(RunCommand(Qobcat(disc, "export --format dat >" + Quoted(dat))).status, 0);
    const auto valid = RunCommand("XML_CATALOG_FILES=" + Quoted(catalog) + " xmllint --noout --nonet --valid " +
                                  Quoted(dat) + " 2>&1");
    EXPECT_EQ(valid.status, 0) << valid.out;
    EXPECT_EQ(valid.out, "");
  }
  // One rom per archive, with what verify found: the sound archive with its checksums, the damaged one marked.
  const std::filesystem::path dat = *root_ / "export.dat";
  RunCommand(Qobcat(Disc(), "export --format dat >" + Quoted(dat)));
  const auto xpath = [&dat](const std::string& expression) {
    return RunCommand("xmllint --nonet --xpath '" + expression + "' " + Quoted(dat) + " 2>/dev/null").out;
  };
  EXPECT_EQ(xpath("count(//game)"), "14\n");
  EXPECT_EQ(xpath("count(//rom)"), "14\n");
  EXPECT_EQ(xpath("string(//rom[@name=\"CRC.ZIP\"]/@status)"), "baddump\n");
  EXPECT_EQ(xpath("string(//rom[@name=\"FALTA.ZIP\"]/@status)"), "nodump\n");
  EXPECT_EQ(xpath("string(//rom[@name=\"SOUND.ZIP\"]/@status)"), "\n");  // good, the default
  // The checksums verify gives.
  const std::string json = RunCommand(Qobcat(Disc(), "verify --format json")).out;
  const std::string sha1 = xpath("string(//rom[@name=\"SOUND.ZIP\"]/@sha1)");
  ASSERT_EQ(sha1.size(), 41u) << sha1;
  EXPECT_NE(json.find("\"sha1\":\"" + sha1.substr(0, 40) + "\""), std::string::npos);
}

TEST_F(QobcatAudit, BadImagesEndInAClearLine) {
  testing::TempFolder scratch;
  ASSERT_TRUE(testing::MakeImage(Disc(), scratch / "whole.iso", ""));
  std::ifstream in(scratch / "whole.iso", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(scratch / "cut.iso", std::ios::binary) << whole.substr(0, whole.size() * 2 / 3);
  std::ofstream(scratch / "text.iso") << "not an image at all\n";
  std::ofstream(scratch / "zeros.iso", std::ios::binary) << std::string(64 * 1024, '\0');
  std::ofstream(scratch / "nothing.iso");
  std::ofstream(scratch / "missing.cue") << "FILE \"Falta.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
  struct Case {
    const char* file;
    const char* line;  // a part of what qobcat says
  };
  const std::vector<Case> cases = {
      {"cut.iso", "the image is cut short: its volume descriptor says"},
      {"text.iso", "not a disc image"},
      {"zeros.iso", "not a disc image"},
      {"nothing.iso", "not a disc image"},
      {"missing.cue", "Falta.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto outcome = RunCommand(Qobcat(scratch / c.file, "verify 2>&1"));
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_NE(outcome.out.find(c.line), std::string::npos) << outcome.out;
  }
}

TEST_F(QobcatAudit, AnImageDamagedAfterItsFirstOpeningIsNotSound) {
  // The sample disc with a file of noise, so that each image reaches well past the 64 KiB its cache key hashes and
  // the damage, done where the noise lies, leaves the image's size, time and first bytes as they were.
  testing::TempFolder scratch;
  std::filesystem::copy(kSampleDisc, scratch / "disc", std::filesystem::copy_options::recursive);
  std::string noise(300 * 1024, '\0');
  std::uint32_t state = 2024;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  std::ofstream(scratch / "disc" / "RELLENO.BIN", std::ios::binary) << noise;
  struct Case {
    const char* file;
    const char* options;
    const char* verify_says;  // a part of what verify says of the damaged image
  };
  const std::vector<Case> cases = {
      {"disc.chd", "--names rockridge --mode MODE1/2352 --codec cdlz", "FAULT: the image is damaged: hunk "},
      {"disc.7z", "--names joliet --inside 7z", "disc.7z: 7-Zip bad CRC"},
      {"zipped.zip", "--names joliet --inside zip", "the image inside is damaged"},
      {"stored.zip", "--names joliet --inside zip-stored", "FAULT: the image is damaged: disc.iso: "},
      // RAR 4 stored, written by the archive maker of the tests around an ISO of the same disc.
      {"stored.rar", "--names joliet", "disc.iso is damaged (its CRC-32 does not match)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path image = scratch / c.file;
    if (image.extension() == ".rar") {
      ASSERT_TRUE(testing::MakeImage(scratch / "disc", scratch / "disc.iso", c.options));
      ASSERT_EQ(RunCommand("cd " + Quoted(scratch.path()) +
                           " && python3 -c \"import sys; sys.path.insert(0, '" QOB_SOURCE_DIR
                           "/tests/support'); import make_other_archives as m; m.write_rar('stored.rar', "
                           "[('disc.iso', open('disc.iso', 'rb').read())])\"")
                    .status,
                0);
    } else {
      ASSERT_TRUE(testing::MakeImage(scratch / "disc", image, c.options));
    }
    const std::string cache = "XDG_CACHE_HOME=" + Quoted(scratch / "cache") + " ";
    const auto first = RunCommand(cache + Qobcat(image, "verify 2>&1"));
    ASSERT_EQ(first.status, 0) << first.out;
    // An ordinary opening after verify fills the cache as the menu's would.
    ASSERT_EQ(RunCommand(cache + Qobcat(image, "count")).status, 0);
    std::string bytes = testing::ReadFile(image);
    ASSERT_GT(bytes.size(), std::size_t{128} << 10);
    const auto time = std::filesystem::last_write_time(image);
    for (std::size_t i = bytes.size() * 3 / 4; i < bytes.size() * 3 / 4 + 64; ++i)
      bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::last_write_time(image, time);

    const auto verify = RunCommand(cache + Qobcat(image, "verify 2>&1"));
    EXPECT_EQ(verify.status, 1) << verify.out;
    EXPECT_NE(verify.out.find(c.verify_says), std::string::npos) << verify.out;
    // export --verify reads the image itself too, and says so when its records cannot.
    const auto exported = RunCommand(cache + Qobcat(image, "export --format csv --verify 2>&1 >/dev/null"));
    EXPECT_TRUE(exported.out.find("damaged") != std::string::npos || exported.out.find("bad CRC") != std::string::npos)
        << exported.out;
  }
}

}  // namespace
}  // namespace qob
