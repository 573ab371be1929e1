#include "start_window/start_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTextStream>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "assets/art.h"
#include "disc/image/image_formats.h"
#include "host/host_paths.h"
#include "selection/search.h"
#include "selection/system_filter.h"
#include "text/windows1252.h"
#include "translations/error_text.h"
#include "widgets/controls.h"

namespace qob {
namespace {

constexpr int kDiscRole = Qt::UserRole;
constexpr int kRecordRole = Qt::UserRole + 1;   // -1 on a disc, which opens at its start
constexpr int kOrderRole = Qt::UserRole + 2;    // the row's place in the order the list was filled in
constexpr int kOnShelfRole = Qt::UserRole + 3;  // true on a disc of the shelf, false on a disc in a drive
// A pause in the typing long enough to search; each key within it waits for the next.
constexpr int kSearchPauseMs = 250;
// A search shorter than this reads every title of every disc; it waits for more letters.
constexpr int kShortestSearch = 3;
// More results than a person reads; the status line says how many there were.
constexpr int kMostResultsShown = 1000;
constexpr int kMostRecent = 10;
// The longest path a recent entry holds (the system's own limit): a longer line is no path and is skipped.
constexpr std::size_t kLongestRecentPath = 4096;
// The size the window was designed at, in pixels of a 96 dpi screen; it grows with the screen's dots per inch.
constexpr int kDesignedWidth = 820;
constexpr int kDesignedHeight = 580;
constexpr double kDesignedDpi = 96.0;

QString Shown(std::string_view windows1252) {
  return QString::fromStdString(Windows1252ToUtf8(windows1252));
}

QString PathText(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

QString Tr(SourceText text) {
  return QCoreApplication::translate(text.context, text.text);
}

// A disc as the shelf keeps it, however the person or a list named it.
QString ShelfKey(const QString& disc) {
  return QString::fromStdString(ShelfPathOf(disc.toStdString()));
}

// The lines of the recent discs' file, read without ever waiting: only a regular file is read (a pipe or a device
// at that path is left alone), and no more of it than ten entries of the longest path take.
QStringList ReadRecentFile(const std::filesystem::path& file) {
  QStringList lines;
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return lines;
  std::string bytes;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.resize(kMostRecent * (kLongestRecentPath + 1));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t read = ::read(descriptor, bytes.data() + got, bytes.size() - got);
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) break;
      got += static_cast<std::size_t>(read);
    }
    // A last line cut by the limit is no whole entry.
    const bool whole = got < bytes.size();
    bytes.resize(got);
    if (!whole) bytes.erase(bytes.rfind('\n') == std::string::npos ? 0 : bytes.rfind('\n') + 1);
  }
  ::close(descriptor);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.size() <= kLongestRecentPath) {
      lines << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
    start = end + 1;
  }
  return lines;
}

// Whether a path can be kept as one line of the recent discs' file.
bool FitsOneLine(const QString& path) {
  return !path.isEmpty() && !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r')) &&
         static_cast<std::size_t>(path.toUtf8().size()) <= kLongestRecentPath;
}

// Two texts in the order a person reads them: letter case ignored, and a run of digits by its value ("9" before
// "10", "3.2" before "10.0"). Qt's collator does so only where it is built with ICU.
int CompareAsRead(const QString& a, const QString& b) {
  qsizetype i = 0;
  qsizetype j = 0;
  const auto run = [](const QString& text, qsizetype from, bool digits) {
    qsizetype end = from;
    while (end < text.size() && text[end].isDigit() == digits) ++end;
    return end;
  };
  while (i < a.size() && j < b.size()) {
    const bool digits = a[i].isDigit();
    if (digits != b[j].isDigit()) return digits ? -1 : 1;  // a number before a letter, as in a sorted list of names
    const qsizetype a_end = run(a, i, digits);
    const qsizetype b_end = run(b, j, digits);
    QStringView a_run = QStringView(a).sliced(i, a_end - i);
    QStringView b_run = QStringView(b).sliced(j, b_end - j);
    int by_run = 0;
    if (digits) {
      while (a_run.size() > 1 && a_run.front() == QLatin1Char('0')) a_run = a_run.sliced(1);
      while (b_run.size() > 1 && b_run.front() == QLatin1Char('0')) b_run = b_run.sliced(1);
      by_run = a_run.size() != b_run.size() ? (a_run.size() < b_run.size() ? -1 : 1) : a_run.compare(b_run);
    } else {
      by_run = QString::localeAwareCompare(a_run.toString().toCaseFolded(), b_run.toString().toCaseFolded());
    }
    if (by_run != 0) return by_run;
    i = a_end;
    j = b_end;
  }
  return (i < a.size()) - (j < b.size());
}

// Rows in the order of one column, as a person reads them (CompareAsRead). Rows alike in that column keep the order
// the list was filled in, either way.
void SortRows(QTreeWidget& tree, int column, Qt::SortOrder order) {
  QTreeWidgetItem* current = tree.currentItem();
  QList<QTreeWidgetItem*> rows = tree.invisibleRootItem()->takeChildren();
  std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    if (column >= 0) {
      const int by_text = CompareAsRead(a->text(column), b->text(column));
      if (by_text != 0) return order == Qt::AscendingOrder ? by_text < 0 : by_text > 0;
    }
    return a->data(0, kOrderRole).toLongLong() < b->data(0, kOrderRole).toLongLong();
  });
  tree.addTopLevelItems(rows);
  if (current != nullptr) tree.setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

}  // namespace

StartWindowSettings DefaultStartWindowSettings() {
  StartWindowSettings settings;
  settings.shelf_file = DefaultShelfFile();
  settings.recent_file = ConfigFolder() / "recent";
  const char* user = std::getenv("USER");
  if (user != nullptr && *user != '\0') {
    settings.media_folders = {std::filesystem::path("/media") / user, std::filesystem::path("/run/media") / user};
  }
  settings.media_folders.emplace_back("/mnt");
  settings.mount_points = {"/mnt"};
  return settings;
}

DiscFileDialog::DiscFileDialog(QWidget* parent, Takes takes, const QString& title)
    : QFileDialog(parent, title.isEmpty() ? QCoreApplication::translate("StartWindow", "Abrir disco") : title),
      takes_(takes) {
  // Qt's own dialog: the same on every desktop, and it can take a folder that is a disc.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  // The patterns come from the table of image formats, so the filter names every kind the menu opens.
  setNameFilters({QCoreApplication::translate("StartWindow", "Imágenes de disco (%1)")
                      .arg(QString::fromStdString(ImageNamePatterns())),
                  QCoreApplication::translate("StartWindow", "Todos los archivos (*)")});
  setAccessibleName(windowTitle());
  // Room for the detail view's columns side by side (a disc's long name, its size, kind and date) and for the
  // filter's long list of patterns: the size, kind and date as wide as they read, the name the rest.
  if (auto* view = findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
  }
  const QFontMetrics metrics(font());
  resize(std::max(width(), metrics.averageCharWidth() * 110), std::max(height(), metrics.height() * 30));
}

void DiscFileDialog::accept() {
  QStringList files = selectedFiles();
  // Nothing named: the folder the dialog shows.
  if (files.isEmpty() && takes_ == Takes::kDiscsInFolder) files << directory().absolutePath();
  if (files.size() == 1 && QFileInfo(files.first()).isDir() &&
      (takes_ == Takes::kDiscsInFolder || IsDiscFolder(files.first().toStdString()))) {
    chosen_ = files.first();
    QDialog::accept();
    return;
  }
  if (files.size() == 1 && QFileInfo(files.first()).isFile()) chosen_ = files.first();
  QFileDialog::accept();
}

StartWindow::StartWindow(StartWindowSettings settings, MenuOpener open_menu, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), open_menu_(std::move(open_menu)) {
  setObjectName(QStringLiteral("start_window"));
  setWindowTitle(QCoreApplication::translate("StartWindow", "qobmenu: sus discos"));
  setWindowIcon(AppIcon());
  setAcceptDrops(true);
  BuildControls();
  LoadRecent();
  if (OpenShelf()) {
    RefreshDiscs();
    ShowStatus(discs_->topLevelItemCount() == 0
                   ? QCoreApplication::translate("StartWindow",
                                                 "La estantería está vacía: añada sus discos con «Añadir a la "
                                                 "estantería…» o arrastrándolos a esta ventana.")
                   : QCoreApplication::translate("StartWindow", "Escriba para buscar en todos sus discos."));
  } else {
    RefreshDiscs();
  }
  // Text grows with the screen's dots per inch; the window grows with it so that as many rows fit.
  const double scale = std::max(logicalDpiX(), 1) / kDesignedDpi;
  resize(qRound(kDesignedWidth * scale), qRound(kDesignedHeight * scale));
}

StartWindow::~StartWindow() = default;

void StartWindow::BuildControls() {
  auto* search_label = new QLabel(QCoreApplication::translate("StartWindow", "&Buscar en todos los discos:"), this);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("search"));
  search_->setAccessibleName(QCoreApplication::translate("StartWindow", "Buscar en todos los discos"));
  search_->setPlaceholderText(QCoreApplication::translate("StartWindow", "título, descripción…"));
  search_->setClearButtonEnabled(true);
  // The clear button is Qt's own, with neither a name nor a tip: a screen reader would read it as a bare button.
  const QString clear_name = QCoreApplication::translate("StartWindow", "Vaciar la búsqueda");
  for (QAction* action : search_->findChildren<QAction*>()) {
    action->setText(clear_name);
    action->setToolTip(clear_name);
  }
  for (QToolButton* button : search_->findChildren<QToolButton*>()) button->setAccessibleName(clear_name);
  search_label->setBuddy(search_);

  results_ = new QTreeWidget(this);
  results_->setObjectName(QStringLiteral("results"));
  results_->setAccessibleName(QCoreApplication::translate("StartWindow", "Títulos encontrados"));
  results_->setHeaderLabels(
      {QCoreApplication::translate("StartWindow", "Título"), QCoreApplication::translate("StartWindow", "Versión"),
       QCoreApplication::translate("StartWindow", "Sistema"), QCoreApplication::translate("StartWindow", "Disco")});
  results_->setRootIsDecorated(false);
  results_->setUniformRowHeights(true);
  results_->setAllColumnsShowFocus(true);
  results_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  results_->header()->setStretchLastSection(false);

  auto* discs_label = new QLabel(QCoreApplication::translate("StartWindow", "&Discos:"), this);
  discs_ = new QTreeWidget(this);
  discs_->setObjectName(QStringLiteral("discs"));
  discs_->setAccessibleName(QCoreApplication::translate("StartWindow", "Discos"));
  discs_->setHeaderLabels({QCoreApplication::translate("StartWindow", "Disco"),
                           QCoreApplication::translate("StartWindow", "Títulos"),
                           QCoreApplication::translate("StartWindow", "Estado")});
  discs_->setRootIsDecorated(false);
  discs_->setAllColumnsShowFocus(true);
  discs_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  discs_->header()->setStretchLastSection(false);
  discs_label->setBuddy(discs_);
  // A click on a heading sorts by that column, a second click the other way; until then the rows keep the shelf's
  // order.
  for (QTreeWidget* tree : {results_, discs_}) {
    tree->header()->setSectionsClickable(true);
    tree->header()->setSortIndicatorShown(true);
    tree->header()->setSortIndicator(-1, Qt::AscendingOrder);
  }

  // The shelf's disc under the keyboard, through its context menu or its keys.
  remove_ = new QAction(QCoreApplication::translate("StartWindow", "&Quitar de la estantería…"), discs_);
  remove_->setObjectName(QStringLiteral("remove_disc"));
  remove_->setShortcut(QKeySequence::Delete);
  reread_ = new QAction(QCoreApplication::translate("StartWindow", "&Volver a leer"), discs_);
  reread_->setObjectName(QStringLiteral("reread_disc"));
  reread_->setShortcut(QKeySequence::Refresh);
  relocate_ = new QAction(QCoreApplication::translate("StartWindow", "&Cambiar de sitio…"), discs_);
  relocate_->setObjectName(QStringLiteral("relocate_disc"));
  for (QAction* action : {reread_, relocate_, remove_}) {
    action->setShortcutContext(Qt::WidgetShortcut);
    discs_->addAction(action);
  }
  discs_->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* recent_label = new QLabel(QCoreApplication::translate("StartWindow", "Abiertos &recientemente:"), this);
  recent_list_ = new QListWidget(this);
  recent_list_->setObjectName(QStringLiteral("recent"));
  recent_list_->setAccessibleName(QCoreApplication::translate("StartWindow", "Discos abiertos recientemente"));
  recent_label->setBuddy(recent_list_);

  open_ = new QPushButton(QCoreApplication::translate("StartWindow", "&Abrir disco…"), this);
  open_->setObjectName(QStringLiteral("open_disc"));
  open_->setAccessibleName(QCoreApplication::translate("StartWindow", "Abrir disco"));
  add_ = new QPushButton(QCoreApplication::translate("StartWindow", "Añadir a la &estantería…"), this);
  add_->setObjectName(QStringLiteral("add_to_shelf"));
  add_->setAccessibleName(QCoreApplication::translate("StartWindow", "Añadir a la estantería"));
  for (QPushButton* button : {open_, add_}) button->setAutoDefault(false);

  status_ = new ZoneLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);
  // As the menu's message line: what the line says is its name on the accessibility bus, and each new text is
  // announced; "Estado" is what the line is.
  status_->SetZoneRole(ZoneRole::Announcer);
  status_->setAccessibleName(QCoreApplication::translate("StartWindow", "Estado"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(search_label);
  layout->addWidget(search_);
  layout->addWidget(results_, 3);
  auto* lists = new QHBoxLayout;
  auto* discs_column = new QVBoxLayout;
  discs_column->addWidget(discs_label);
  discs_column->addWidget(discs_);
  auto* recent_column = new QVBoxLayout;
  recent_column->addWidget(recent_label);
  recent_column->addWidget(recent_list_);
  lists->addLayout(discs_column, 2);
  lists->addLayout(recent_column, 1);
  layout->addLayout(lists, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(open_);
  buttons->addWidget(add_);
  buttons->addStretch();
  layout->addLayout(buttons);
  layout->addWidget(status_);

  setTabOrder(search_, results_);
  setTabOrder(results_, discs_);
  setTabOrder(discs_, recent_list_);
  setTabOrder(recent_list_, open_);
  setTabOrder(open_, add_);

  search_timer_ = new QTimer(this);
  search_timer_->setSingleShot(true);
  search_timer_->setInterval(kSearchPauseMs);
  connect(search_timer_, &QTimer::timeout, this, &StartWindow::SearchNow);
  connect(search_, &QLineEdit::textChanged, search_timer_, qOverload<>(&QTimer::start));
  connect(search_, &QLineEdit::returnPressed, this, &StartWindow::Search_Return);
  search_->installEventFilter(this);
  discs_->installEventFilter(this);
  connect(results_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { Header_Clicked(results_, column); });
  connect(discs_->header(), &QHeaderView::sectionClicked, this, [this](int column) { Header_Clicked(discs_, column); });
  connect(discs_, &QWidget::customContextMenuRequested, this, &StartWindow::Discs_ContextMenu);
  connect(discs_, &QTreeWidget::currentItemChanged, this, &StartWindow::UpdateDiscActions);
  connect(remove_, &QAction::triggered, this, &StartWindow::RemoveDisc);
  connect(reread_, &QAction::triggered, this, &StartWindow::RereadDisc);
  connect(relocate_, &QAction::triggered, this, &StartWindow::RelocateDisc);
  // Enter or a double click (activation, as the desktop has it).
  connect(results_, &QTreeWidget::itemActivated, this, &StartWindow::Item_Activated);
  connect(discs_, &QTreeWidget::itemActivated, this, &StartWindow::Item_Activated);
  connect(recent_list_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { OpenDisc(item->data(kDiscRole).toString()); });
  connect(open_, &QPushButton::clicked, this, &StartWindow::OpenDiscDialog);
  connect(add_, &QPushButton::clicked, this, &StartWindow::AddFolderDialog);
}

bool StartWindow::OpenShelf() {
  if (shelf_) return true;
  Result<std::unique_ptr<Shelf>> shelf = Shelf::Open(settings_.shelf_file);
  if (!shelf) {
    ShowStatus(QCoreApplication::translate("StartWindow", "No se puede abrir la estantería %1: %2")
                   .arg(PathText(settings_.shelf_file), ReasonText(shelf.error())));
    return false;
  }
  shelf_ = std::move(*shelf);
  return true;
}

void StartWindow::ShowStatus(const QString& text) {
  accents_offer_.reset();  // replaced on the line
  status_->setText(text);
  // The line's breaks are for its width; a screen reader reads on.
  status_->Announce(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void StartWindow::SearchNow() {
  Search(false);
}

// Enter searches at once, or takes up the offer of the search without accents made for the same text, and takes the
// keyboard to the first title found.
void StartWindow::Search_Return() {
  search_timer_->stop();
  Search(accents_offer_ && *accents_offer_ == Utf8ToWindows1252(search_->text().toStdString()));
  if (results_->topLevelItemCount() > 0) {
    results_->setCurrentItem(results_->topLevelItem(0));
    results_->setFocus(Qt::OtherFocusReason);
  }
}

void StartWindow::WithdrawAccentsOffer() {
  if (!accents_offer_) return;
  ShowStatus(QString());
}

void StartWindow::Search(bool without_accents) {
  results_->clear();
  const QString text = search_->text().trimmed();
  if (text.isEmpty()) {
    ShowStatus(QCoreApplication::translate("StartWindow", "Escriba para buscar en todos sus discos."));
    return;
  }
  const std::string wanted = Utf8ToWindows1252(text.toStdString());
  if (static_cast<int>(wanted.size()) < kShortestSearch) {
    ShowStatus(QCoreApplication::translate("StartWindow", "Escriba al menos tres letras para buscar."));
    return;
  }
  if (!OpenShelf()) return;
  ShelfQuery query;
  query.kind = without_accents ? ShelfSearchKind::kFoldingAccents : ShelfSearchKind::kText;
  query.filter_codes = BuildFilterCodes(AllSystemFlags());
  const std::string search_text = Utf8ToWindows1252(search_->text().toStdString());
  query.text = ApplyBlankRule(search_text);
  // The search stops one record after the first page: a common word answers as fast as a rare one while the person
  // types, and the status says there are more.
  QList<QTreeWidgetItem*> items;
  Result<std::size_t> hits = shelf_->Search(query, [&](const ShelfHitView& hit) {
    if (items.size() >= kMostResultsShown) return false;
    // The entry is the title, a blank and the version.
    const std::string_view entry = hit.entry_text;
    const std::string_view version =
        entry.size() > hit.title.size() + 1 ? entry.substr(hit.title.size() + 1) : std::string_view();
    const std::filesystem::path disc(hit.disc);
    auto* item = new QTreeWidgetItem(
        {Shown(hit.title), Shown(version), Shown(SystemNameForCode(hit.system)), PathText(disc.filename())});
    item->setToolTip(3, PathText(disc));
    item->setData(0, kDiscRole, PathText(disc));
    item->setData(0, kRecordRole, QVariant::fromValue<qlonglong>(hit.index));
    item->setData(0, kOrderRole, QVariant::fromValue<qlonglong>(items.size()));
    MarkResult(*item);
    items.append(item);
    return true;
  });
  if (!hits) {
    qDeleteAll(items);
    ShowStatus(QCoreApplication::translate("StartWindow", "No se puede buscar en la estantería: %1")
                   .arg(ReasonText(hits.error())));
    return;
  }
  results_->addTopLevelItems(items);
  if (const int column = results_->header()->sortIndicatorSection(); column >= 0) {
    SortRows(*results_, column, results_->header()->sortIndicatorOrder());
  }
  for (int column = 1; column < results_->columnCount(); ++column) results_->resizeColumnToContents(column);
  if (results_->topLevelItemCount() > 0) {
    results_->setCurrentItem(results_->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
  }
  const auto count = static_cast<qlonglong>(*hits);
  QString found;
  if (count == 0) {
    found = QCoreApplication::translate("StartWindow", "Ningún título de la estantería contiene «%1».").arg(text);
  } else if (count > kMostResultsShown) {
    found = QCoreApplication::translate("StartWindow", "Más de %1 títulos encontrados; se muestran los %1 primeros.")
                .arg(kMostResultsShown);
  } else {
    found = count == 1 ? QCoreApplication::translate("StartWindow", "Un título encontrado.")
                       : QCoreApplication::translate("StartWindow", "%1 títulos encontrados.").arg(count);
  }
  if (without_accents) {
    ShowStatus(found + QLatin1Char('\n') + Tr(kAccentsIgnored).arg(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    return;
  }
  if (count == 0) {
    // The menu's offer, counted only after an empty result, so a search that finds titles costs nothing more.
    ShelfQuery forgiving = query;
    forgiving.kind = ShelfSearchKind::kFoldingAccents;
    Result<std::size_t> forgiven = shelf_->Search(forgiving, [](const ShelfHitView&) { return true; });
    if (forgiven && *forgiven > 0) {
      const QString titles =
          *forgiven == 1 ? Tr(kOfferedTitle) : Tr(kOfferedTitles).arg(static_cast<qlonglong>(*forgiven));
      ShowStatus(Tr(kNoTitleOffer).arg(text, titles).replace(QLatin1Char('\r'), QLatin1Char('\n')));
      accents_offer_ = search_text;
      return;
    }
  }
  ShowStatus(found);
}

void StartWindow::MarkResult(QTreeWidgetItem& item) const {
  const QString disc = item.data(0, kDiscRole).toString();
  const QString name = PathText(std::filesystem::path(disc.toStdString()).filename());
  const auto state = unavailable_.constFind(disc);
  if (state == unavailable_.constEnd()) {
    item.setText(3, name);
    item.setToolTip(3, disc);
    for (int column = 0; column < item.columnCount(); ++column) item.setData(column, Qt::ForegroundRole, QVariant());
    return;
  }
  item.setText(3, QCoreApplication::translate("StartWindow", "%1 (%2)").arg(name, *state));
  const QString reason = failed_.value(disc);
  item.setToolTip(3, reason.isEmpty() ? disc : disc + QLatin1Char('\n') + reason);
  const QBrush dimmed = palette().brush(QPalette::Disabled, QPalette::Text);
  for (int column = 0; column < item.columnCount(); ++column) item.setForeground(column, dimmed);
}

void StartWindow::Header_Clicked(QTreeWidget* tree, int column) {
  QHeaderView* header = tree->header();
  // The header has already moved its indicator: a first click on a column sorts it upwards.
  const Qt::SortOrder order =
      header->sortIndicatorSection() == column ? header->sortIndicatorOrder() : Qt::AscendingOrder;
  header->setSortIndicator(column, order);
  SortRows(*tree, column, order);
}

std::vector<std::filesystem::path> StartWindow::MountedDiscs() const {
  std::vector<std::filesystem::path> candidates = settings_.mount_points;
  for (const std::filesystem::path& folder : settings_.media_folders) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_directory(type_ec)) candidates.push_back(it->path());
    }
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<std::filesystem::path> discs;
  // Only a disc at the mount point itself: a drive full of files is not searched through.
  for (const std::filesystem::path& candidate : candidates) {
    if (IsDiscFolder(candidate)) discs.push_back(candidate);
  }
  return discs;
}

void StartWindow::RefreshDiscs() {
  // The row under the keyboard stays under it when the list is filled again.
  const QString current =
      discs_->currentItem() != nullptr ? discs_->currentItem()->data(0, kDiscRole).toString() : QString();
  discs_->clear();
  unavailable_.clear();
  for (const std::filesystem::path& mounted : MountedDiscs()) {
    auto* item =
        new QTreeWidgetItem({PathText(mounted), QString(), QCoreApplication::translate("StartWindow", "en la unidad")});
    item->setData(0, kDiscRole, PathText(mounted));
    item->setData(0, kRecordRole, -1);
    item->setData(0, kOrderRole, discs_->topLevelItemCount());
    item->setData(0, kOnShelfRole, false);
    discs_->addTopLevelItem(item);
  }
  if (shelf_) {
    Result<std::vector<ShelfDisc>> discs = shelf_->Discs();
    if (!discs) {
      ShowStatus(QCoreApplication::translate("StartWindow", "No se puede leer la estantería: %1")
                     .arg(ReasonText(discs.error())));
    } else {
      for (const ShelfDisc& disc : *discs) {
        QString state = QCoreApplication::translate("StartWindow", "disponible");
        if (disc.state == DiscState::kMissing) state = QCoreApplication::translate("StartWindow", "no está");
        if (disc.state == DiscState::kChanged) state = QCoreApplication::translate("StartWindow", "cambiado");
        const QString path = QString::fromStdString(disc.path);
        const auto failure = failed_.constFind(path);
        // A disc there that would not open or be read is no more available than a missing one.
        if (disc.state != DiscState::kMissing && failure != failed_.constEnd()) {
          state = QCoreApplication::translate("StartWindow", "no se puede abrir");
        }
        if (disc.state == DiscState::kMissing || failure != failed_.constEnd()) unavailable_.insert(path, state);
        auto* item = new QTreeWidgetItem({path, QString::number(disc.titles), state});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (failure != failed_.constEnd()) item->setToolTip(2, *failure);
        item->setData(0, kDiscRole, path);
        item->setData(0, kRecordRole, -1);
        item->setData(0, kOrderRole, discs_->topLevelItemCount());
        item->setData(0, kOnShelfRole, true);
        discs_->addTopLevelItem(item);
      }
    }
  }
  if (const int column = discs_->header()->sortIndicatorSection(); column >= 0) {
    SortRows(*discs_, column, discs_->header()->sortIndicatorOrder());
  }
  for (int column = 1; column < discs_->columnCount(); ++column) discs_->resizeColumnToContents(column);
  QTreeWidgetItem* keep = discs_->topLevelItemCount() > 0 ? discs_->topLevelItem(0) : nullptr;
  for (int row = 0; row < discs_->topLevelItemCount(); ++row) {
    if (discs_->topLevelItem(row)->data(0, kDiscRole).toString() == current) keep = discs_->topLevelItem(row);
  }
  if (keep != nullptr) discs_->setCurrentItem(keep, 0, QItemSelectionModel::NoUpdate);
  // The results follow the discs' states as they are now.
  for (int row = 0; row < results_->topLevelItemCount(); ++row) MarkResult(*results_->topLevelItem(row));
  UpdateDiscActions();
}

QString StartWindow::CurrentShelfDisc() const {
  const QTreeWidgetItem* item = discs_->currentItem();
  if (item == nullptr || !item->data(0, kOnShelfRole).toBool()) return {};
  return item->data(0, kDiscRole).toString();
}

void StartWindow::UpdateDiscActions() {
  const bool on_shelf = !CurrentShelfDisc().isEmpty();
  for (QAction* action : {remove_, reread_, relocate_}) action->setEnabled(on_shelf);
}

void StartWindow::Discs_ContextMenu(const QPoint& at) {
  // A click chooses the row it is on; the menu key works on the row under the keyboard.
  QPoint where = at;
  if (QTreeWidgetItem* clicked = discs_->itemAt(at); clicked != nullptr && discs_->viewport()->rect().contains(at)) {
    discs_->setCurrentItem(clicked);
  } else if (discs_->currentItem() != nullptr) {
    where = discs_->visualItemRect(discs_->currentItem()).bottomLeft();
  }
  UpdateDiscActions();
  auto* menu = new QMenu(discs_);
  menu->setObjectName(QStringLiteral("disc_menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addActions({reread_, relocate_});
  menu->addSeparator();
  menu->addAction(remove_);
  menu->popup(discs_->viewport()->mapToGlobal(where));
}

void StartWindow::ShelfChanged() {
  RefreshDiscs();
  if (!search_->text().trimmed().isEmpty()) SearchNow();
}

void StartWindow::RemoveDisc() {
  const QString disc = CurrentShelfDisc();
  if (disc.isEmpty() || !OpenShelf()) return;
  auto* confirm =
      new QMessageBox(QMessageBox::Question, QCoreApplication::translate("StartWindow", "Quitar de la estantería"),
                      QCoreApplication::translate("StartWindow",
                                                  "¿Quitar %1 de la estantería?\nSus títulos dejarán de "
                                                  "aparecer en las búsquedas; el disco no se toca.")
                          .arg(disc),
                      QMessageBox::NoButton, this);
  confirm->setObjectName(QStringLiteral("confirm_remove"));
  confirm->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* remove =
      confirm->addButton(QCoreApplication::translate("StartWindow", "&Quitar"), QMessageBox::AcceptRole);
  confirm->addButton(QMessageBox::Cancel);
  confirm->setDefaultButton(remove);
  connect(confirm, &QMessageBox::buttonClicked, this, [this, disc, remove](QAbstractButton* clicked) {
    if (clicked != remove) return;
    Result<bool> removed = shelf_->RemoveDisc(disc.toStdString());
    if (!removed) {
      ShowStatus(QCoreApplication::translate("StartWindow", "No se puede quitar %1 de la estantería: %2")
                     .arg(disc, ReasonText(removed.error())));
      return;
    }
    failed_.remove(disc);
    ShelfChanged();
    ShowStatus(QCoreApplication::translate("StartWindow", "%1 ya no está en la estantería.").arg(disc));
  });
  confirm->open();
}

void StartWindow::RereadDisc() {
  const QString disc = CurrentShelfDisc();
  if (disc.isEmpty() || !OpenShelf()) return;
  ShowStatus(QCoreApplication::translate("StartWindow", "Leyendo %1…").arg(disc));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  Result<AddOutcome> outcome = shelf_->AddDisc(disc.toStdString());
  QString said;
  if (!outcome) {
    failed_.insert(disc, ReasonText(outcome.error()));
    said = QCoreApplication::translate("StartWindow", "No se puede leer %1: %2").arg(disc, failed_.value(disc));
  } else {
    failed_.remove(disc);
    said = *outcome == AddOutcome::kUnchanged
               ? QCoreApplication::translate("StartWindow", "%1 no ha cambiado desde que se leyó.").arg(disc)
               : QCoreApplication::translate("StartWindow", "%1 se ha vuelto a leer.").arg(disc);
  }
  ShelfChanged();
  ShowStatus(said);
}

void StartWindow::RelocateDisc() {
  const QString disc = CurrentShelfDisc();
  if (disc.isEmpty()) return;
  auto* dialog = new DiscFileDialog(
      this, DiscFileDialog::Takes::kDisc,
      QCoreApplication::translate("StartWindow", "Dónde está ahora %1").arg(QFileInfo(disc).fileName()));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog, disc] {
    const QString chosen = dialog->Chosen();
    if (chosen.isEmpty() || !OpenShelf()) return;
    QTimer::singleShot(0, this, [this, disc, chosen] {
      // The disc read at its new place first: when that fails, the shelf keeps it where it was.
      Result<AddOutcome> added = shelf_->AddDisc(chosen.toStdString());
      if (!added) {
        ShowStatus(QCoreApplication::translate("StartWindow", "No se puede leer %1: %2")
                       .arg(chosen, ReasonText(added.error())));
        return;
      }
      const QString moved_to = ShelfKey(chosen);
      if (moved_to != disc) {
        Result<bool> removed = shelf_->RemoveDisc(disc.toStdString());
        if (!removed) {
          ShowStatus(QCoreApplication::translate("StartWindow", "No se puede quitar %1 de la estantería: %2")
                         .arg(disc, ReasonText(removed.error())));
        }
      }
      failed_.remove(disc);
      failed_.remove(moved_to);
      ShelfChanged();
      ShowStatus(QCoreApplication::translate("StartWindow", "El disco de %1 está ahora en %2.").arg(disc, moved_to));
    });
  });
  dialog->open();
}

void StartWindow::Item_Activated(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const qlonglong record = item->data(0, kRecordRole).toLongLong();
  OpenDisc(item->data(0, kDiscRole).toString(), record >= 0 ? std::optional<std::int64_t>(record) : std::nullopt);
}

bool StartWindow::OpenDisc(const QString& disc, std::optional<std::int64_t> record) {
  if (menu_open_ || disc.isEmpty()) return false;
  // The menu's windows are the only ones while it runs: closing them must not end the program.
  quit_on_last_window_closed_ = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);
  menu_open_ = true;
  hide();
  std::optional<QString> failure = open_menu_(disc.toStdString(), record, [this] { MenuEnded(); });
  const QString key = ShelfKey(disc);
  if (failure) {
    menu_open_ = false;
    QApplication::setQuitOnLastWindowClosed(quit_on_last_window_closed_);
    show();
    // Shown as not available at once, here and on its titles, until it opens or is read again.
    failed_.insert(key, *failure);
    RefreshDiscs();
    ShowStatus(QCoreApplication::translate("StartWindow", "No se puede abrir el disco %1: %2").arg(disc, *failure));
    QApplication::beep();
    return false;
  }
  // An error of an earlier try is over.
  ShowStatus(QString());
  if (failed_.remove(key) > 0) RefreshDiscs();
  RememberRecent(disc);
  return true;
}

void StartWindow::MenuEnded() {
  menu_open_ = false;
  RefreshDiscs();
  show();
  raise();
  activateWindow();
  QApplication::setQuitOnLastWindowClosed(quit_on_last_window_closed_);
}

void StartWindow::OpenDiscDialog() {
  auto* dialog = new DiscFileDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The menu opens once the dialog has finished closing: opening it runs events, the dialog's deletion among them.
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    const QString chosen = dialog->Chosen();
    if (!chosen.isEmpty()) QTimer::singleShot(0, this, [this, chosen] { OpenDisc(chosen); });
  });
  dialog->open();
}

void StartWindow::AddFolderDialog() {
  // A disc image (a zipped one too), a disc folder, or a folder whose discs are looked for.
  auto* dialog = new DiscFileDialog(this, DiscFileDialog::Takes::kDiscsInFolder,
                                    QCoreApplication::translate("StartWindow", "Añadir a la estantería"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    const QString chosen = dialog->Chosen();
    if (!chosen.isEmpty()) QTimer::singleShot(0, this, [this, chosen] { AddToShelf({chosen}); });
  });
  dialog->open();
}

void StartWindow::AddToShelf(const QStringList& paths) {
  if (!OpenShelf()) return;
  std::vector<std::filesystem::path> found;
  QStringList trouble;
  for (const QString& path : paths) {
    Result<std::vector<std::filesystem::path>> discs = FindDiscs(path.toStdString());
    if (!discs) {
      trouble << QCoreApplication::translate("StartWindow", "%1: %2").arg(path, ReasonText(discs.error()));
      continue;
    }
    found.insert(found.end(), discs->begin(), discs->end());
  }
  QProgressDialog progress(QCoreApplication::translate("StartWindow", "Añadiendo discos a la estantería…"),
                           QCoreApplication::translate("StartWindow", "Detener"), 0, static_cast<int>(found.size()),
                           this);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  int added = 0;
  int reread = 0;
  int unchanged = 0;
  std::size_t read = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (progress.wasCanceled()) break;
    read = i + 1;
    progress.setValue(static_cast<int>(i));
    progress.setLabelText(QCoreApplication::translate("StartWindow", "Leyendo %1…").arg(PathText(found[i].filename())));
    ShowStatus(QCoreApplication::translate("StartWindow", "Leyendo %1 (%2 de %3)…")
                   .arg(PathText(found[i]))
                   .arg(i + 1)
                   .arg(found.size()));
    QCoreApplication::processEvents();
    Result<AddOutcome> outcome = shelf_->AddDisc(found[i]);
    const QString key = QString::fromStdString(ShelfPathOf(found[i]));
    if (!outcome) {
      trouble
          << QCoreApplication::translate("StartWindow", "%1: %2").arg(PathText(found[i]), ReasonText(outcome.error()));
      continue;
    }
    failed_.remove(key);
    switch (*outcome) {
      case AddOutcome::kAdded:
        ++added;
        break;
      case AddOutcome::kReread:
        ++reread;
        break;
      case AddOutcome::kUnchanged:
        ++unchanged;
        break;
    }
  }
  progress.setValue(static_cast<int>(found.size()));
  // Each kind of outcome said apart, and why a disc was left out: the person knows what the shelf holds now.
  QStringList said;
  if (found.empty()) said << QCoreApplication::translate("StartWindow", "No se ha encontrado ningún disco.");
  if (added > 0) said << QCoreApplication::translate("StartWindow", "Discos añadidos: %1.").arg(added);
  if (reread > 0) {
    said << QCoreApplication::translate("StartWindow", "Discos que habían cambiado, leídos de nuevo: %1.").arg(reread);
  }
  if (unchanged > 0) {
    said << QCoreApplication::translate("StartWindow", "Discos que ya estaban en la estantería, sin cambios: %1.")
                .arg(unchanged);
  }
  if (read < found.size()) {
    said << QCoreApplication::translate("StartWindow", "Discos sin leer por haberse detenido: %1.")
                .arg(static_cast<qlonglong>(found.size() - read));
  }
  if (!trouble.isEmpty()) {
    said << QCoreApplication::translate("StartWindow", "No se pudo leer: %1").arg(trouble.join(QStringLiteral("; ")));
  }
  ShelfChanged();
  ShowStatus(said.join(QLatin1Char('\n')));
}

void StartWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Back in the window the discs' states are looked at again: a drive may have been filled or emptied meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !menu_open_) RefreshDiscs();
}

bool StartWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Down goes on from the box to the titles found, as from any list's edit box.
    if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && results_->topLevelItemCount() > 0) {
      QTreeWidgetItem* current =
          results_->currentItem() != nullptr ? results_->currentItem() : results_->topLevelItem(0);
      results_->setCurrentItem(current);
      results_->setFocus(Qt::OtherFocusReason);
      return true;
    }
    // Any key but Enter withdraws the offer of the search without accents, as in the menu.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool modifier = key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt ||
                          key->key() == Qt::Key_AltGr || key->key() == Qt::Key_Meta;
    if (!enter && !modifier) WithdrawAccentsOffer();
  } else if (watched == discs_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The context menu's keys open it on the row under the keyboard, whichever way the platform would route them.
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
      Discs_ContextMenu(QPoint(-1, -1));
      return true;
    }
  } else if (watched == search_ && event->type() == QEvent::FocusOut) {
    WithdrawAccentsOffer();
  }
  return QWidget::eventFilter(watched, event);
}

void StartWindow::dragEnterEvent(QDragEnterEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void StartWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  AddToShelf(paths);
}

void StartWindow::LoadRecent() {
  recent_.clear();
  for (const QString& line : ReadRecentFile(settings_.recent_file)) {
    if (recent_.size() < kMostRecent && !recent_.contains(line)) recent_ << line;
  }
  recent_list_->clear();
  for (const QString& disc : recent_) {
    auto* item = new QListWidgetItem(QFileInfo(disc).fileName().isEmpty() ? disc : QFileInfo(disc).fileName());
    item->setToolTip(disc);
    item->setData(kDiscRole, disc);
    recent_list_->addItem(item);
  }
}

void StartWindow::RememberRecent(const QString& disc) {
  const QString path = QFileInfo(disc).absoluteFilePath();
  // The file keeps one path a line: a path that breaks a line would come back as two discs, neither of them this one.
  if (!FitsOneLine(path)) return;
  recent_.removeAll(path);
  recent_.prepend(path);
  while (recent_.size() > kMostRecent) recent_.removeLast();
  QDir().mkpath(PathText(settings_.recent_file.parent_path()));
  QSaveFile file(PathText(settings_.recent_file));
  if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    for (const QString& line : recent_) out << line << '\n';
    out.flush();
    file.commit();
  }
  LoadRecent();
}

}  // namespace qob
