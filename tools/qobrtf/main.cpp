// qobrtf FILE [--html]: shows what the menu's help panel would make of a help document, for anyone writing one.
#include <QGuiApplication>
#include <QTextDocument>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "help_reader/rtf_reader.h"
#include "main_window/help/help_document.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kReadError = 1;

constexpr const char* kUsage =
    "usage: qobrtf FILE [--html]\n"
    "Prints the text of a help document as the menu's help panel shows it (UTF-8),\n"
    "or with --html the formatted document as HTML.\n"
    "  --help     this text\n"
    "  --version  the program's version\n";

}  // namespace

int main(int argc, char** argv) {
  std::string_view file_argument;
  bool html = false;
  bool usage_error = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--version") {
      std::cout << "qobrtf " QOB_VERSION "\n";
      return 0;
    }
    if (argument == "--html") {
      html = true;
    } else if (file_argument.empty() && !argument.empty() && !argument.starts_with("--")) {
      file_argument = argument;
    } else {
      usage_error = true;
    }
  }
  if (usage_error || file_argument.empty()) {
    std::cerr << kUsage;
    return kUsageError;
  }

  const qob::RtfReadResult result = qob::ReadRtfFile(std::filesystem::path(std::string(file_argument)));
  if (result.error) {
    std::cerr << "qobrtf: " << result.error->Message() << '\n';
    return kReadError;
  }
  if (result.document.truncated) {
    std::cerr << "qobrtf: " << file_argument << ": warning: the document is damaged or cut short\n";
  }

  if (!html) {
    std::cout << qob::RtfPlainText(result.document);
    return std::cout.good() ? 0 : kReadError;
  }
  // Fonts need a GUI application, but not a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  QTextDocument document;
  qob::BuildHelpDocument(result.document, document);
  std::cout << document.toHtml().toStdString();
  return std::cout.good() ? 0 : kReadError;
}
