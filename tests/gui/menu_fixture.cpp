#include "menu_fixture.h"

#include <QAbstractItemView>

namespace qob::testing {
namespace {

// One QApplication for the whole test program, on the display ./test provides.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "qobmenu-gui-test";
    static char* argv[] = {name, nullptr};
    PrepareHostScreen();
    application_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

std::filesystem::path MenuTest::SampleMenuFolder() {
  return std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc" / "MENU";
}

void MenuTest::StartMenu(double twips_x, double twips_y) {
  StartMenuOn(SampleMenuFolder(), twips_x, twips_y);
}

void MenuTest::StartMenuOn(const std::filesystem::path& menu_folder, double twips_x, double twips_y) {
  services_.twips_per_pixel_x = [twips_x] { return twips_x; };
  services_.twips_per_pixel_y = [twips_y] { return twips_y; };
  services_.beep = [this] { ++beeps_; };
  services_.end_program = [this] { ++program_ends_; };
  services_.current_folder = menu_folder;
  services_.program_folder = program_folder_;
  if (!services_.launcher) services_.launcher = launcher_;
  frm_init_ = std::make_unique<FrmInit>(services_);
  main_ = std::make_unique<QobMain>(services_, *frm_init_);
  failure_ = main_->Form_Load();
  if (!failure_) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    // Keys go to the active window, as they would for a person looking at the menu.
    main_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  }
}

void MenuTest::TearDown() {
  main_.reset();
  frm_init_.reset();
  QCoreApplication::processEvents();
}

void MenuTest::Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) target = main_->isVisible() ? static_cast<QWidget*>(main_.get()) : frm_init_.get();
  QTest::keyClick(target, key, modifiers);
}

void MenuTest::Type(const QString& text) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::keyClicks(target, text);
}

QStringList MenuTest::ListedTitles() const {
  QStringList titles;
  const TitleListModel& model = main_->TitleList();
  for (int row = 0; row < model.rowCount(); ++row) titles << model.data(model.index(row)).toString();
  return titles;
}

QString MenuTest::SelectedTitle() const {
  int position = main_->SelectedPosition();
  if (position < 0) return {};
  return main_->TitleList().data(main_->TitleList().index(position)).toString();
}

void MenuTest::ClickStatusScreen() {
  QTest::mouseClick(frm_init_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
}

void MenuTest::Select(int position) {
  auto* list = OnMain<QAbstractItemView>("lTitulos");
  QRect row = list->visualRect(list->model()->index(position, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
}

bool FramedOnScreen(QWidget& window, const QWidget& control) {
  const QImage shot = window.grab().toImage();
  const QRect box = control.geometry();
  const QPoint outside[] = {{box.left() - 1, box.center().y()},
                            {box.right() + 1, box.center().y()},
                            {box.center().x(), box.top() - 1},
                            {box.center().x(), box.bottom() + 1}};
  for (const QPoint& point : outside) {
    if (!shot.rect().contains(point) || shot.pixelColor(point) != QColor(0, 255, 255)) return false;
  }
  return true;
}

}  // namespace qob::testing
