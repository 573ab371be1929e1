// The start window's "Abrir disco…" dialog on the real display: every kind of disc the menu opens in its filter, and
// room for its detail view's columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <fstream>

#include "disc/image/image_formats.h"
#include "start_window/start_window.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_folder.h"

namespace qob::testing {
namespace {

[[maybe_unused]] const auto* const kApplication = AddQtApplication<QApplication>(false);

TEST(DiscFileDialog, OffersEveryExtensionTheMenuOpensAndShowsItsColumnsWhole) {
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  for (const char* name : {"Revista de programas 1997.iso", "Revista 1998.mdf", "Copia.img", "Juegos.rar"}) {
    std::ofstream(folder / name) << "x";
  }
  DiscFileDialog dialog(nullptr);
  const QString images = dialog.nameFilters().value(0);
  for (const char* extension : {"*.iso", "*.rar", "*.img", "*.mdf", "*.zip", "*.7z", "*.chd", "*.cue"}) {
    EXPECT_TRUE(images.contains(QLatin1String(extension))) << extension << " not in " << images.toStdString();
  }
  dialog.setDirectory(QString::fromStdString(folder.path().string()));
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr);
  const QAbstractItemView* columns = view;
  static_cast<void>(QTest::qWaitFor(
      [&] { return view->model() != nullptr && view->model()->rowCount(view->rootIndex()) == 4; }, 5000));
  ASSERT_EQ(view->model()->rowCount(view->rootIndex()), 4);
  // Every column as wide as its header and its cells ask, all of them side by side within the view.
  int needed = 0;
  for (int column = 0; column < view->header()->count(); ++column) {
    if (view->header()->isSectionHidden(column)) continue;
    needed += std::max(columns->sizeHintForColumn(column), view->header()->sectionSizeHint(column));
  }
  EXPECT_LE(needed, view->viewport()->width()) << "the columns need " << needed << " pixels";
  for (int column = 0; column < view->header()->count(); ++column) {
    if (view->header()->isSectionHidden(column)) continue;
    EXPECT_GE(view->header()->sectionSize(column), columns->sizeHintForColumn(column)) << "column " << column;
  }
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace qob::testing
