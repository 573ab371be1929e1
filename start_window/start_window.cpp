#include "start_window/start_window.h"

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
#include <QMimeData>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTextStream>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "disc/image/image_formats.h"
#include "host/host_paths.h"
#include "selection/search.h"
#include "selection/system_filter.h"
#include "text/windows1252.h"
#include "translations/error_text.h"

namespace qob {
namespace {

constexpr int kDiscRole = Qt::UserRole;
constexpr int kRecordRole = Qt::UserRole + 1;  // -1 on a disc, which opens at its start
// A pause in the typing long enough to search; each key within it waits for the next.
constexpr int kSearchPauseMs = 250;
// A search shorter than this reads every title of every disc; it waits for more letters.
constexpr int kShortestSearch = 3;
// More results than a person reads; the status line says how many there were.
constexpr int kMostResultsShown = 1000;
constexpr int kMostRecent = 10;

QString Shown(std::string_view windows1252) {
  return QString::fromStdString(Windows1252ToUtf8(windows1252));
}

QString PathText(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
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

DiscFileDialog::DiscFileDialog(QWidget* parent)
    : QFileDialog(parent, QCoreApplication::translate("StartWindow", "Abrir disco")) {
  // Qt's own dialog: the same on every desktop, and it can take a folder that is a disc.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  // The patterns come from the table of image formats, so the filter names every kind the menu opens.
  setNameFilters({QCoreApplication::translate("StartWindow", "Imágenes de disco (%1)")
                      .arg(QString::fromStdString(ImageNamePatterns())),
                  QCoreApplication::translate("StartWindow", "Todos los archivos (*)")});
  setAccessibleName(QCoreApplication::translate("StartWindow", "Abrir disco"));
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
  const QStringList files = selectedFiles();
  if (files.size() == 1 && QFileInfo(files.first()).isDir() && IsDiscFolder(files.first().toStdString())) {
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
  resize(820, 580);
}

StartWindow::~StartWindow() = default;

void StartWindow::BuildControls() {
  auto* search_label = new QLabel(QCoreApplication::translate("StartWindow", "&Buscar en todos los discos:"), this);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("search"));
  search_->setAccessibleName(QCoreApplication::translate("StartWindow", "Buscar en todos los discos"));
  search_->setPlaceholderText(QCoreApplication::translate("StartWindow", "título, descripción…"));
  search_->setClearButtonEnabled(true);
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

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setAccessibleName(QCoreApplication::translate("StartWindow", "Estado"));
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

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
  // Enter in the box searches at once and takes the keyboard to the first title found.
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    search_timer_->stop();
    SearchNow();
    if (results_->topLevelItemCount() > 0) {
      results_->setCurrentItem(results_->topLevelItem(0));
      results_->setFocus(Qt::OtherFocusReason);
    }
  });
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
  status_->setText(text);
}

void StartWindow::SearchNow() {
  results_->clear();
  const QString text = search_->text().trimmed();
  if (text.isEmpty()) return;
  const std::string wanted = Utf8ToWindows1252(text.toStdString());
  if (static_cast<int>(wanted.size()) < kShortestSearch) {
    ShowStatus(QCoreApplication::translate("StartWindow", "Escriba al menos tres letras para buscar."));
    return;
  }
  if (!OpenShelf()) return;
  ShelfQuery query;
  query.kind = ShelfSearchKind::kText;
  query.filter_codes = BuildFilterCodes(AllSystemFlags());
  query.text = ApplyBlankRule(Utf8ToWindows1252(search_->text().toStdString()));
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
  for (int column = 1; column < results_->columnCount(); ++column) results_->resizeColumnToContents(column);
  if (!items.isEmpty()) results_->setCurrentItem(items.first(), 0, QItemSelectionModel::NoUpdate);
  const auto count = static_cast<qlonglong>(*hits);
  if (count == 0) {
    ShowStatus(QCoreApplication::translate("StartWindow", "Ningún título de la estantería contiene «%1».").arg(text));
  } else if (count > kMostResultsShown) {
    ShowStatus(QCoreApplication::translate("StartWindow", "Más de %1 títulos encontrados; se muestran los %1 primeros.")
                   .arg(kMostResultsShown));
  } else {
    ShowStatus(count == 1 ? QCoreApplication::translate("StartWindow", "Un título encontrado.")
                          : QCoreApplication::translate("StartWindow", "%1 títulos encontrados.").arg(count));
  }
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
  discs_->clear();
  for (const std::filesystem::path& mounted : MountedDiscs()) {
    auto* item =
        new QTreeWidgetItem({PathText(mounted), QString(), QCoreApplication::translate("StartWindow", "en la unidad")});
    item->setData(0, kDiscRole, PathText(mounted));
    item->setData(0, kRecordRole, -1);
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
        auto* item = new QTreeWidgetItem({QString::fromStdString(disc.path), QString::number(disc.titles), state});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, kDiscRole, QString::fromStdString(disc.path));
        item->setData(0, kRecordRole, -1);
        discs_->addTopLevelItem(item);
      }
    }
  }
  for (int column = 1; column < discs_->columnCount(); ++column) discs_->resizeColumnToContents(column);
  if (discs_->topLevelItemCount() > 0) {
    discs_->setCurrentItem(discs_->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
  }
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
  if (failure) {
    menu_open_ = false;
    QApplication::setQuitOnLastWindowClosed(quit_on_last_window_closed_);
    show();
    ShowStatus(QCoreApplication::translate("StartWindow", "No se puede abrir el disco %1: %2").arg(disc, *failure));
    QApplication::beep();
    return false;
  }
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
  auto* dialog = new QFileDialog(this, QCoreApplication::translate("StartWindow", "Añadir a la estantería"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setAccessibleName(QCoreApplication::translate("StartWindow", "Carpeta que añadir a la estantería"));
  connect(dialog, &QFileDialog::fileSelected, this,
          [this](const QString& folder) { QTimer::singleShot(0, this, [this, folder] { AddToShelf({folder}); }); });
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
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (progress.wasCanceled()) break;
    progress.setValue(static_cast<int>(i));
    progress.setLabelText(QCoreApplication::translate("StartWindow", "Leyendo %1…").arg(PathText(found[i].filename())));
    ShowStatus(QCoreApplication::translate("StartWindow", "Leyendo %1 (%2 de %3)…")
                   .arg(PathText(found[i]))
                   .arg(i + 1)
                   .arg(found.size()));
    QCoreApplication::processEvents();
    Result<AddOutcome> outcome = shelf_->AddDisc(found[i]);
    if (!outcome) {
      trouble
          << QCoreApplication::translate("StartWindow", "%1: %2").arg(PathText(found[i]), ReasonText(outcome.error()));
    } else {
      ++added;
    }
  }
  progress.setValue(static_cast<int>(found.size()));
  RefreshDiscs();
  QString summary = found.empty() ? QCoreApplication::translate("StartWindow", "No se ha encontrado ningún disco.")
                                  : QCoreApplication::translate("StartWindow", "%1 de %2 discos en la estantería.")
                                        .arg(added)
                                        .arg(found.size());
  if (!trouble.isEmpty())
    summary +=
        QLatin1Char('\n') +
        QCoreApplication::translate("StartWindow", "No se pudo leer: %1").arg(trouble.join(QStringLiteral("; ")));
  ShowStatus(summary);
  if (!search_->text().trimmed().isEmpty()) SearchNow();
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
  QFile file(PathText(settings_.recent_file));
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd() && recent_.size() < kMostRecent) {
      const QString line = in.readLine();
      if (!line.isEmpty() && !recent_.contains(line)) recent_ << line;
    }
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
