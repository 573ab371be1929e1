/*
 * Tests where qob::HelpDocumentFolder looks for the help document. It takes the program's folder,
 * returns that folder when a regular qobmenu.rtf lies in it, else bin/../share/qobmenu when the
 * document is there, else the program's folder. A directory carrying the document's name is not
 * taken for it. Each test builds a fresh prefix.
 */
#include "platform/services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A prefix as an installation lays it out: bin/ for the program, share/qobmenu/ for its help document.
class HelpDocumentFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    fs::create_directories(share_);
  }
  void TearDown() override { fs::remove_all(prefix_); }

  static void Put(const fs::path& folder) { std::ofstream(folder / "qobmenu.rtf") << "{\\rtf1 x}"; }

  // The prefix carries the process id, so runs at the same time use different folders. TearDown
  // removes the whole prefix after each test.
  fs::path prefix_ = fs::temp_directory_path() / ("qob-prefix-" + std::to_string(::getpid()));
  fs::path bin_ = prefix_ / "bin";
  fs::path share_ = prefix_ / "share" / "qobmenu";
};

TEST_F(HelpDocumentFolderTest, BesideTheProgramFirstThenTheInstalledShareFolder) {
  EXPECT_EQ(qob::HelpDocumentFolder(bin_), bin_) << "found nowhere: the program's own folder";

  Put(share_);
  EXPECT_EQ(qob::HelpDocumentFolder(bin_), share_) << "installed: bin/../share/qobmenu";
  EXPECT_EQ(qob::HelpDocumentFolder(bin_ / ""), share_) << "a folder written with a trailing separator";

  Put(bin_);
  EXPECT_EQ(qob::HelpDocumentFolder(bin_), bin_) << "a document beside the program wins";
}

TEST_F(HelpDocumentFolderTest, AFolderOfThatNameIsNotTheDocument) {
  fs::create_directories(bin_ / "qobmenu.rtf");
  Put(share_);
  EXPECT_EQ(qob::HelpDocumentFolder(bin_), share_);
}

}  // namespace
