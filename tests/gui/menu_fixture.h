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

namespace qob::testing {

template <typename Control>
Control* Find(const QWidget& window, const char* name) {
  auto* control = window.findChild<Control*>(QString::fromUtf8(name));
  if (control == nullptr) ADD_FAILURE() << window.objectName().toStdString() << " has no control " << name;
  return control;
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
