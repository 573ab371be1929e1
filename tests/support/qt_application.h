#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>
#include <memory>

namespace qob::testing {

// The one Qt application of a test program, made before its first test and deleted after its last.
// Offscreen for tests that only need fonts and images; on the X display ./test provides for the windows.
template <typename Application>
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  explicit QtApplicationEnvironment(bool offscreen) : offscreen_(offscreen) {}
  void SetUp() override {
    if (offscreen_) qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<Application>(argc_, argv_);
  }
  void TearDown() override { application_.reset(); }

 private:
  bool offscreen_;
  int argc_ = 1;
  char name_[10] = "qob_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<Application> application_;
};

// Registers the application with GoogleTest; use at namespace scope:
//   const auto* const kApplication = qob::testing::AddQtApplication<QGuiApplication>(true);
template <typename Application>
::testing::Environment* AddQtApplication(bool offscreen) {
  return ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment<Application>(offscreen));
}

}  // namespace qob::testing
