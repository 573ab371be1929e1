#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Outcome {
  std::string out;
  int status;
};

// Runs qobrtf with arguments (already quoted for the shell) and gives its standard output and exit status.
Outcome Qobrtf(const std::string& arguments) {
  std::string command = std::string(QOB_BINARY_DIR) + "/tools/qobrtf/qobrtf " + arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  Outcome outcome{"", -1};
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) outcome.out.append(buffer.data(), n);
  int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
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
  EXPECT_EQ(Qobrtf(std::string(QOB_SOURCE_DIR) + "/README.md 2>/dev/null").status, 1);
  EXPECT_EQ(Qobrtf("2>/dev/null").status, 2);
}

}  // namespace
