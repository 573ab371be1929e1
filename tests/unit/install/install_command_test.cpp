/*
 * Checks, case by case from a table, how a catalog folder, a file name and a destination become
 * the relative zip path, a single command line and an argument vector. The cases cover a blank in
 * the destination, shell characters, a destination that looks like an option, fields holding "*"
 * and UTF-8 text.
 */
#include "install/install_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qob {
namespace {

TEST(InstallCommand, BuildsZipPathCommandLineAndArguments) {
  struct Case {
    std::string name;
    std::string folder;
    std::string file_name;
    std::string destino;
    std::string zip_path;
    std::string command_line;
  };
  const std::vector<Case> cases = {
      {"worked example", "\\UTIL\\WIN", "EDITOR.ZIP", "C:\\EDITOR", "..\\UTIL\\WIN\\EDITOR.ZIP",
       "unzip32 -o -d C:\\EDITOR ..\\UTIL\\WIN\\EDITOR.ZIP"},
      {"empty destination: two blanks after -d", "\\UTIL\\WIN", "EDITOR.ZIP", "", "..\\UTIL\\WIN\\EDITOR.ZIP",
       "unzip32 -o -d  ..\\UTIL\\WIN\\EDITOR.ZIP"},
      {"destination with a blank", "\\APLICA", "CONTA.ZIP", "C:\\MIS PROGRAMAS", "..\\APLICA\\CONTA.ZIP",
       "unzip32 -o -d C:\\MIS PROGRAMAS ..\\APLICA\\CONTA.ZIP"},
      {"shell characters", "\\A;B", "$(X).ZIP", "C:\\\"q\"; rm -rf ~", "..\\A;B\\$(X).ZIP",
       "unzip32 -o -d C:\\\"q\"; rm -rf ~ ..\\A;B\\$(X).ZIP"},
      {"destination like an option", "\\UTIL", "X.ZIP", "-x", "..\\UTIL\\X.ZIP", "unzip32 -o -d -x ..\\UTIL\\X.ZIP"},
      {"fields the line did not hold", "*", "*", "C:\\*", "..*\\*", "unzip32 -o -d C:\\* ..*\\*"},
      {"UTF-8 text kept", "\\JUEGOS\\ÑANDÚ", "ÁRBOL.ZIP", "C:\\ÁRBOL", "..\\JUEGOS\\ÑANDÚ\\ÁRBOL.ZIP",
       "unzip32 -o -d C:\\ÁRBOL ..\\JUEGOS\\ÑANDÚ\\ÁRBOL.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The built path feeds both later calls. With folder "*" the result is "..*\*": ".." and the
    // folder are joined as they are, and a backslash comes only before the file name.
    const std::string zip_path = MakeZipPath(c.folder, c.file_name);
    EXPECT_EQ(zip_path, c.zip_path);
    // The command line is joined with single blanks and no quoting: an empty destination leaves
    // two blanks after -d, and shell characters pass through unchanged.
    EXPECT_EQ(ExtractorCommandLine(c.destino, zip_path), c.command_line);
    // Whatever the destination holds, it stays the one value of -d.
    EXPECT_EQ(ExtractorArguments(c.destino, zip_path),
              (std::vector<std::string>{"unzip32", "-o", "-d", c.destino, c.zip_path}));
  }
}

}  // namespace
}  // namespace qob
