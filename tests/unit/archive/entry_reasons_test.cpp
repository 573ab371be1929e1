// Reasons reach the person inside Spanish sentences on one line: no English of the system or of libarchive, no line
// break, and the original text kept where no Spanish words are known for it.
#include "archive/entry_reasons.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace qob {
namespace {

struct ReasonCase {
  std::string text;  // as libarchive gives it
  std::string reason;
};

TEST(LibarchiveReason, KnownTextsInSpanishOthersKeptInParenthesesOnOneLine) {
  const std::vector<ReasonCase> cases = {
      {"Truncated input file (needed 4096 bytes, only 0 available)\n", "datos ilegibles (el archivo termina antes)"},
      {"Truncated ZIP file data", "datos ilegibles (el archivo termina antes)"},
      {"Damaged tar archive\n", "datos dañados"},
      {"Invalid central directory signature", "datos dañados"},
      {"Bad ZIP file", "datos dañados"},
      {"Unsupported ZIP compression method (19: lz77)", "método o función del archivo no admitidos"},
      {"Unrecognized archive format\n", "método o función del archivo no admitidos"},
      {"Directory structure contains loop\n", "la estructura de carpetas contiene un bucle"},
      {"Something new happened \r\n", "datos ilegibles (Something new happened)"},
      {"", "datos ilegibles"},
  };
  for (const ReasonCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LibarchiveReason(c.text), c.reason);
  }
}

struct ErrnoCase {
  int error;
  std::string reason;
};

TEST(ErrnoReason, EveryErrnoValueInSpanishOthersWithTheSystemTextInParentheses) {
  const std::vector<ErrnoCase> cases = {
      {EINVAL, "argumento no válido"},
      {EEXIST, "ya existe"},
      {ENOMEM, "no hay memoria suficiente"},
      {EMFILE, "demasiados ficheros abiertos"},
      {EFBIG, "el fichero es demasiado grande"},
      {EBUSY, "está en uso"},
      {EXDEV, std::string("error del sistema (") + std::strerror(EXDEV) + ")"},
  };
  for (const ErrnoCase& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ErrnoReason(c.error), c.reason);
    // A core error whose reason is the system's own text reads the same.
    EXPECT_EQ(ReasonInWords(Error{"leer", "x", std::generic_category().message(c.error)}), c.reason);
  }
}

}  // namespace
}  // namespace qob
