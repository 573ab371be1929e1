// qobcat: the menu's catalog from the command line, read exactly as the menu reads it.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "text/language.h"
#include "tools/qobcat/qobcat.h"
#include "translations/language_setup.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // What qobcat says in the menu's words (installing, running a title) follows the desktop's language as the menu
  // does; its own diagnostics for scripts stay English. Without the translation those words stay Spanish.
  qob::UseLanguage(qob::LanguageOfEnvironment());
  try {
    return qob::RunQobcat(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                          ::isatty(STDERR_FILENO) != 0);
  } catch (const std::bad_alloc&) {
    // Whatever ran out of memory is given up; saying so needs none.
    std::fputs("qobcat: out of memory\n", stderr);
    return 1;
  }
}
