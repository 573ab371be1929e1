// How the contents panel (F3) lays out a read-me: prose wrapped to the panel, pictures drawn in text kept whole.
#include "main_window/contents_panel.h"

#include <gtest/gtest.h>

#include <QString>
#include <vector>

namespace qob {
namespace {

// Each line between line feeds is wrapped on its own, so line feeds and empty lines in the input
// come back unchanged.
TEST(WrapProse, BreaksProseAtBlanksAndKeepsDrawnLinesWhole) {
  struct Case {
    const char* name;
    QString text;
    int columns;
    QString wrapped;
  };
  // Each line of this box is wider than 10 columns, yet it must come back untouched at width 10.
  const QString box = QString::fromUtf8("╔══════════════════════╗\n║ AGENDA MAÑANA 3.2    ║\n╚══════════════════════╝");
  // A width of 0 turns wrapping off. A word wider than the width is cut at the width, so
  // abcdefghij at 4 becomes abcd, efgh and ij.
  const std::vector<Case> cases = {
      {"short lines stay", QStringLiteral("Hola.\nAdiós."), 20, QStringLiteral("Hola.\nAdiós.")},
      {"a long line breaks at its last blank within the width",
       QStringLiteral("¿Olvida las citas? Agenda le avisa a tiempo"), 20,
       QStringLiteral("¿Olvida las citas?\nAgenda le avisa a\ntiempo")},
      {"blanks at a break go", QStringLiteral("uno    dos tres"), 5, QStringLiteral("uno\ndos\ntres")},
      {"a word wider than the panel is cut", QStringLiteral("abcdefghij"), 4, QStringLiteral("abcd\nefgh\nij")},
      {"a drawn line is never broken", box, 10, box},
      {"no width, no wrapping", QStringLiteral("uno dos tres cuatro"), 0, QStringLiteral("uno dos tres cuatro")},
      {"empty lines and the final line feed stay", QStringLiteral("a\n\nb\n"), 3, QStringLiteral("a\n\nb\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrapProse(c.text, c.columns).toStdString(), c.wrapped.toStdString());
  }
}

}  // namespace
}  // namespace qob
