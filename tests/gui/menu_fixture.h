#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main_window/qob_main.h"
#include "platform/services.h"
#include "status_screen/frm_init.h"

namespace qob {

inline void PrintTo(InitState state, std::ostream* out) {
  *out << "InitState " << static_cast<int>(state);
}

}  // namespace qob

// Waits up to `ms` milliseconds for what the display server brings about, then checks it. (QtTest's QTRY_* macros
// report to QtTest, which a gtest program never reads.)
#define QOB_EXPECT_EVENTUALLY(condition, ms)                                   \
  do {                                                                         \
    static_cast<void>(QTest::qWaitFor([&] { return bool(condition); }, (ms))); \
    EXPECT_TRUE(condition);                                                    \
  } while (false)
#define QOB_EXPECT_EVENTUALLY_EQ(actual, expected, ms)                                \
  do {                                                                                \
    static_cast<void>(QTest::qWaitFor([&] { return (actual) == (expected); }, (ms))); \
    EXPECT_EQ(actual, expected);                                                      \
  } while (false)

namespace qob::testing {

template <typename Control>
Control* Find(const QWidget& window, const char* name) {
  auto* control = window.findChild<Control*>(QString::fromUtf8(name));
  if (control == nullptr) ADD_FAILURE() << window.objectName().toStdString() << " has no control " << name;
  return control;
}

// Whether the test runs under a window manager (scripts/with-openbox), which frames the windows.
inline bool FramedByAWindowManager() {
  return qEnvironmentVariableIsSet("QOB_WINDOW_MANAGER");
}

// The label's text as the label lays it out lies within the label: nothing of it is clipped.
inline void ExpectShownWhole(const QLabel& label) {
  int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? static_cast<int>(Qt::TextWordWrap) : 0);
  QRect needed = label.fontMetrics().boundingRect(label.contentsRect(), flags, label.text());
  EXPECT_TRUE(label.contentsRect().contains(needed))
      << label.text().toStdString() << " needs " << needed.width() << "x" << needed.height() << " of " << label.width()
      << "x" << label.height();
}

// Records what the menu would launch instead of launching it.
class RecordingLauncher : public ProcessLauncher {
 public:
  LaunchOutcome LaunchExtractor(const std::vector<std::string>& argv) override {
    launches.push_back(argv);
    if (fail) return {false, Error{"cannot run", "unzip32", "not found"}};
    return {true, std::nullopt};
  }
  std::vector<std::vector<std::string>> launches;
  bool fail = false;
};

// Both windows of the menu on the real display, with host services a test can observe.
// Whether the screen shows the focus frame's colour all around control, just outside its edges.
bool FramedOnScreen(QWidget& window, const QWidget& control);

class MenuTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Builds the two windows over a disc folder and runs the main window's load step.
  void StartMenu(double twips_x = 15, double twips_y = 15);
  void StartMenuOn(const std::filesystem::path& menu_folder, double twips_x = 15, double twips_y = 15);

  // A key as a person types it: delivered to whatever has the keyboard focus.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void Type(const QString& text);
  // Entry texts of the title list, in list order.
  QStringList ListedTitles() const;
  QString SelectedTitle() const;
  void Select(int position);

  // A control of a window found by its name, as a person finds it by what is on the screen.
  template <typename Control = QWidget>
  Control* OnMain(const char* name) const {
    return Find<Control>(*main_, name);
  }
  template <typename Control = QWidget>
  Control* OnStatus(const char* name) const {
    return Find<Control>(*frm_init_, name);
  }
  // A click on the status screen's bare surface.
  void ClickStatusScreen();

  static std::filesystem::path SampleMenuFolder();
  // A file of the sample disc ("UTIL/WIN95/AGENDA.ZIP") as the host names it.
  static std::string SampleDiscFile(const std::string& path) {
    return (SampleMenuFolder().parent_path() / path).lexically_normal().string();
  }

  Services services_;
  std::shared_ptr<RecordingLauncher> launcher_ = std::make_shared<RecordingLauncher>();
  std::unique_ptr<FrmInit> frm_init_;
  std::unique_ptr<QobMain> main_;
  std::optional<StartupFailure> failure_;
  int beeps_ = 0;
  int program_ends_ = 0;
  std::filesystem::path program_folder_ = std::filesystem::path(QOB_BINARY_DIR);
};

}  // namespace qob::testing
