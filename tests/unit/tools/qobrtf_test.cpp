#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_tool.h"

namespace {

using qob::testing::Outcome;

Outcome Qobrtf(const std::string& arguments) {
  return qob::testing::RunTool("tools/qobrtf/qobrtf", arguments);
}

const std::string kHelp = std::string(QOB_SOURCE_DIR) + "/assets/qobmenu.rtf";

TEST(Qobrtf, PrintsTheHelpDocumentAsTextOrHtml) {
  Outcome text = Qobrtf(kHelp);
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out.rfind("Ayuda del menú del CD-ROM\n", 0), 0u);
  EXPECT_EQ(text.out.find("\\'"), std::string::npos);  // no escapes left undecoded
  Outcome html = Qobrtf(kHelp + " --html 2>/dev/null");
  EXPECT_EQ(html.status, 0);
  EXPECT_NE(html.out.find("<html"), std::string::npos);
  EXPECT_NE(html.out.find("Ayuda del men"), std::string::npos);
}

TEST(Qobrtf, UnreadableOrForeignFilesAndUsageErrors) {
  EXPECT_EQ(Qobrtf("/nonexistent.rtf 2>/dev/null").status, 1);
  EXPECT_EQ(Qobrtf("/nonexistent.rtf 2>&1").out, "qobrtf: cannot read /nonexistent.rtf: No such file or directory\n");
  EXPECT_EQ(Qobrtf(std::string(QOB_SOURCE_DIR) + "/README.md 2>/dev/null").status, 1);
  EXPECT_EQ(Qobrtf("2>/dev/null").status, 2);
}

}  // namespace
