/*
 * Checks the host path helpers: how a DOS destination maps below the home folder, how names
 * compare without case, where the XDG folders fall and how a program is found on PATH. It also
 * checks how the extractor command is built from the menu's arguments. Environment values are set
 * for each case through EnvironmentGuard, and real files come from a TempFolder.
 */
#include "host/host_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/launcher.h"
#include "tests/support/host_environment.h"

namespace qob {
namespace {

using testing::kExecutable;
using testing::TempFolder;
using testing::WriteFile;

TEST(MapDestinationToHost, DrivesBecomeHomeAndSeparatorsSlashes) {
  struct Case {
    std::string destino;
    std::string home;
    std::string expected;
  };
  // A drive is only one letter of either case followed by a colon; it is dropped and the rest goes
  // below home. So "1:", "CC:" and "C;" stay part of the name. A trailing slash on home is not
  // doubled, and home "/" gives "/EDITOR". Shell characters pass through untouched.
  const std::vector<Case> cases = {
      {"C:\\EDITOR", "/home/ana", "/home/ana/EDITOR"},
      {"C:", "/home/ana", "/home/ana"},
      {"c:\\a\\b", "/home/ana", "/home/ana/a/b"},
      {"Z:\\JUEGOS", "/home/ana", "/home/ana/JUEGOS"},
      {"C:EDITOR", "/home/ana", "/home/ana/EDITOR"},
      {"C:\\MIS PROGRAMAS", "/home/ana", "/home/ana/MIS PROGRAMAS"},
      {"C:\\EDITOR", "/home/ana/", "/home/ana/EDITOR"},
      {"C:\\EDITOR", "/", "/EDITOR"},
      {"C:", "/", "/"},
      {"", "/home/ana", ""},
      // Without a drive, a DOS path is on the current drive, C:, never in the folder the menu runs in.
      {"EDITOR", "/home/ana", "/home/ana/EDITOR"},
      {"sub\\dir", "/home/ana", "/home/ana/sub/dir"},
      {"\\TEMP\\X", "/home/ana", "/home/ana/TEMP/X"},
      {"-x", "/home/ana", "/home/ana/-x"},
      {"1:\\X", "/home/ana", "/home/ana/1:/X"},
      {"CC:\\X", "/home/ana", "/home/ana/CC:/X"},
      {"C;\\X", "/home/ana", "/home/ana/C;/X"},
      {"$(id); \"q\"", "/home/ana", "/home/ana/$(id); \"q\""},
      {"EDITOR", "/", "/EDITOR"},
      // A path of this host stays one.
      {"/tmp/x", "/home/ana", "/tmp/x"},
      {"/", "/home/ana", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destino + " with home " + c.home);
    EXPECT_EQ(MapDestinationToHost(c.destino, c.home), c.expected);
  }
}

TEST(SameNameIgnoringCase, FoldsLettersButKeepsAccents) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  // Folding covers accented Latin letters in UTF-8 and Œ, Ÿ, Š, but an accent still makes a letter
  // different. × and ÷ are not a case pair. Bytes that are not valid UTF-8 compare as they are,
  // and a stray \x80 does not stop "a" folding to "A".
  const std::vector<Case> cases = {
      {"EDITOR.ZIP", "editor.zip", true},
      {"ÑANDÚ", "ñandú", true},
      {"Œuvre", "œUVRE", true},
      {"Ÿ", "ÿ", true},
      {"Š", "š", true},
      {"NANDU", "ÑANDÚ", false},
      {"×", "÷", false},
      {"ab", "abc", false},
      {"", "", true},
      {"\xC3", "\xC3", true},
      {"\xC3", "\xE3", false},
      {"a\x80", "A\x80", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same);
    // Each pair is checked in both orders, so the comparison must be symmetric.
    EXPECT_EQ(SameNameIgnoringCase(c.b, c.a), c.same);
  }
}

TEST(XdgFolders, FollowTheVariablesAndFallBackBelowHome) {
  struct Case {
    std::string value;  // of XDG_*_HOME
    std::string cache, data, config;
  };
  // All three variables get the same value. An absolute value gets "qobmenu" appended. An empty or
  // relative value falls back to the usual folders below HOME.
  const std::vector<Case> cases = {
      {"/x", "/x/qobmenu", "/x/qobmenu", "/x/qobmenu"},
      // Unset, empty and relative values count as unset.
      {"", "/h/.cache/qobmenu", "/h/.local/share/qobmenu", "/h/.config/qobmenu"},
      {"rel/dir", "/h/.cache/qobmenu", "/h/.local/share/qobmenu", "/h/.config/qobmenu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("XDG_*_HOME=" + c.value);
    testing::EnvironmentGuard guard(
        {{"HOME", "/h"}, {"XDG_CACHE_HOME", c.value}, {"XDG_DATA_HOME", c.value}, {"XDG_CONFIG_HOME", c.value}});
    EXPECT_EQ(CacheFolder(), c.cache);
    EXPECT_EQ(DataFolder(), c.data);
    EXPECT_EQ(ConfigFolder(), c.config);
  }
}

TEST(FindProgramOnPath, TakesTheFirstExecutableRegularFile) {
  TempFolder root;
  WriteFile(root / "plain/prog", "#!/bin/sh\n");
  WriteFile(root / "exec1/prog", "#!/bin/sh\n", kExecutable);
  WriteFile(root / "exec2/prog", "#!/bin/sh\n", kExecutable);
  // A folder with the program's name, which the search must pass over.
  std::filesystem::create_directories(root / "folder/prog");
  const std::string plain = (root / "plain").string();
  const std::string exec1 = (root / "exec1").string();
  const std::string exec2 = (root / "exec2").string();
  const std::string folder = (root / "folder").string();

  struct Case {
    std::string name;
    std::string path_variable;
    std::optional<std::filesystem::path> expected;
  };
  // PATH entries are tried in order; a missing folder and the empty entry in "::" are skipped. An
  // empty PATH or an empty name finds nothing. A name that is already a full path comes back as it
  // is, whatever PATH holds.
  const std::vector<Case> cases = {
      {"prog", exec1 + ":" + exec2, root / "exec1/prog"},
      // Like execvp, a file without execute permission and a folder are passed over.
      {"prog", plain + ":" + folder + ":" + exec2, root / "exec2/prog"},
      {"prog", plain, std::nullopt},
      {"prog", (root / "missing").string() + "::" + exec2, root / "exec2/prog"},
      {"other", exec1, std::nullopt},
      {"prog", "", std::nullopt},
      {"", exec1, std::nullopt},
      {(root / "exec2/prog").string(), plain, root / "exec2/prog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " on " + c.path_variable);
    EXPECT_EQ(FindProgramOnPath(c.name, c.path_variable), c.expected);
  }
}

TEST(BuildHostCommand, ResolvesTheExtractorAndMapsTheDestination) {
  TempFolder root;
  WriteFile(root / "disc/util/win/editor.zip", "z");
  std::filesystem::create_directories(root / "disc/menu");
  WriteFile(root / "with32/unzip32", "", kExecutable);
  WriteFile(root / "plain/unzip", "", kExecutable);
  WriteFile(root / "term/x-terminal-emulator", "", kExecutable);
  std::filesystem::create_directories(root / "empty");
  const std::string with32 = (root / "with32").string();
  const std::string plain = (root / "plain").string();
  const std::string term = (root / "term").string();
  const std::string unzip32 = (root / "with32/unzip32").string();
  const std::string unzip = (root / "plain/unzip").string();
  const std::string terminal = (root / "term/x-terminal-emulator").string();
  // The archive comes as the disc found it: a file of the host, passed on as it is.
  const std::string archive = (root / "disc/util/win/editor.zip").string();
  // The menu's order is "-o -d destination archive". The host command keeps that order, with the
  // destination mapped and the archive unchanged.
  const std::vector<std::string> menu_argv = {"unzip32", "-o", "-d", "C:\\EDITOR", archive};
  const std::vector<std::string> tail = {"-o", "-d", "/home/ana/EDITOR", archive};
  // Puts the program, or the terminal wrapper and the program, in front of the shared tail.
  const auto with = [&tail](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };

  struct Case {
    std::string name;
    std::vector<std::string> menu_argv;
    std::string path_variable;
    std::vector<std::string> expected;
  };
  // unzip32 wins wherever it stands on PATH, and unzip is the fallback. When x-terminal-emulator
  // is found, it runs the extractor through "-e". Arguments in another order, or too few of them,
  // give no command.
  const std::vector<Case> cases = {
      {"unzip32", menu_argv, with32, with({unzip32})},
      {"Info-ZIP unzip as fallback", menu_argv, plain, with({unzip})},
      {"unzip32 preferred wherever it is", menu_argv, plain + ":" + with32, with({unzip32})},
      {"terminal wrapper", menu_argv, term + ":" + with32, with({terminal, "-e", unzip32})},
      {"no extractor", menu_argv, term + ":" + (root / "empty").string(), {}},
      {"not an extractor command", {"unzip32", "-d", "C:\\X", "-o", "A.ZIP"}, with32, {}},
      {"too few arguments", {"unzip32", "-o", "-d", "C:\\X"}, with32, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostCommand command = BuildHostCommand(c.menu_argv, "/home/ana", c.path_variable);
    EXPECT_EQ(command.argv, c.expected);
    // An error must come exactly when no argv was built, and its message is shown on failure.
    EXPECT_EQ(command.error.has_value(), c.expected.empty()) << (command.error ? command.error->Message() : "");
  }
}

}  // namespace
}  // namespace qob
