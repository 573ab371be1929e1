#include "main_window/overlay_panels.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextEdit>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "main_window/contents_panel.h"
#include "main_window/help/help_document.h"
#include "main_window/layout.h"
#include "status_screen/text.h"
#include "translations/error_text.h"
#include "widgets/controls.h"

namespace qob {

namespace {

// The program list with its heading inside its frame, above the programs: the list says what it lists where the
// person looks, not only on the message line below.
class HeadedList final : public QListWidget {
 public:
  explicit HeadedList(QWidget* parent) : QListWidget(parent), heading_(new QLabel(this)) {
    heading_->setObjectName("lblProgramas");
    heading_->setContentsMargins(4, 2, 4, 2);
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
  }
  void SetHeading(const QString& text) {
    heading_->setText(text);
    setViewportMargins(0, heading_->sizeHint().height(), 0, 0);
    PlaceHeading();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QListWidget::resizeEvent(event);
    PlaceHeading();
  }

 private:
  void PlaceHeading() {
    const QRect inside = contentsRect();
    heading_->setGeometry(inside.left(), inside.top(), inside.width(), heading_->sizeHint().height());
  }
  QLabel* heading_;
};

constexpr SourceText kHelpReadError =
    QOB_TEXT("OverlayPanels", "Se produjo un error de lectura al acceder al fichero de datos.");

}  // namespace

OverlayPanels::OverlayPanels(QWidget& window, const Services& services, std::int16_t& help_visible)
    : QObject(&window), window_(window), services_(services), help_visible_(help_visible) {
  setObjectName("overlay_panels");
  // The help panel, hidden until the first F1 places it over the screen.
  rtfAyuda1 = new QTextEdit(&window);
  rtfAyuda1->setObjectName("rtfAyuda1");
  rtfAyuda1->setReadOnly(true);
  rtfAyuda1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  rtfAyuda1->hide();

  // The contents panel (F3), a plain text in a fixed-pitch font, so that a DIZ's box drawing lines up.
  txtContenido = new QPlainTextEdit(&window);
  txtContenido->setObjectName("txtContenido");
  txtContenido->setReadOnly(true);
  txtContenido->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  txtContenido->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed;
  fixed.setFamilies({"DejaVu Sans Mono", "Monospace"});
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setPointSizeF(8.25);
  txtContenido->setFont(fixed);
  txtContenido->hide();
  contents_reader_ = new QFutureWatcher<ArchiveContents>(this);
  connect(contents_reader_, &QFutureWatcher<ArchiveContents>::finished, this, &OverlayPanels::Contents_Read);

  // The programs of an installed title to choose from.
  lProgramas = new HeadedList(&window);
  lProgramas->setObjectName("lProgramas");
  lProgramas->hide();
  connect(lProgramas, &QListWidget::itemDoubleClicked, this, &OverlayPanels::ProgramDoubleClicked);

  rtfAyuda1->viewport()->installEventFilter(this);
  txtContenido->viewport()->installEventFilter(this);
}

bool OverlayPanels::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonDblClick) return false;
  if (watched == rtfAyuda1->viewport()) {
    emit HelpDoubleClicked();
    return true;
  }
  if (watched == txtContenido->viewport()) {
    emit ContentsDoubleClicked();
    return true;
  }
  return false;
}

// --- Help --------------------------------------------------------------------------------------------------------

void OverlayPanels::LoadHelp(const std::filesystem::path& program_folder) {
  // The help in the language in use, beside the Spanish one; the Spanish one where it is missing.
  std::filesystem::path file = program_folder / HelpDocumentName(CurrentLanguage());
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) file = program_folder / HelpDocumentName(Language::kSpanish);
  if (program_folder.empty() || LoadHelpDocument(file, *rtfAyuda1->document()).has_value()) {
    rtfAyuda1->setPlainText(Tr(kHelpReadError));
  }
  // The reader starts at the top of the document.
  rtfAyuda1->moveCursor(QTextCursor::Start);
}

void OverlayPanels::ShowHelp() {
  help_visible_ = -1;
  PlaceInHelpPanelsPlace(*rtfAyuda1);
  rtfAyuda1->raise();
  rtfAyuda1->show();
  rtfAyuda1->setFocus();
  TellShown();
}

void OverlayPanels::HideHelp() {
  rtfAyuda1->hide();
  txtContenido->hide();
  help_visible_ = 0;
  TellShown();
}

void OverlayPanels::TellShown() {
  emit Shown(!rtfAyuda1->isHidden() || !txtContenido->isHidden() || !lProgramas->isHidden());
}

void OverlayPanels::PlaceInHelpPanelsPlace(QWidget& panel) {
  double fx = services_.twips_per_pixel_x();
  double fy = services_.twips_per_pixel_y();
  double outer_width = OuterWidthTwips(window_, services_);
  double outer_height = OuterHeightTwips(window_, services_);
  PanelGeometry geometry = HelpPanelGeometry(outer_width, outer_height, fx, fy);
  panel.resize(TwipsToPixels(geometry.width, fx), TwipsToPixels(geometry.height, fy));
  // Left and top come from the size read back from the panel.
  double left = (outer_width - panel.width() * fx) / 2;
  double top = (outer_height - panel.height() * fy) / 2;
  panel.move(TwipsToPixels(left, fx), TwipsToPixels(top, fy));
}

QWidget* OverlayPanels::HelpPanel() const {
  return rtfAyuda1;
}
QWidget* OverlayPanels::ContentsPanel() const {
  return txtContenido;
}

// --- Contents ----------------------------------------------------------------------------------------------------

void OverlayPanels::ShowContents(Result<OpenedArchive> archive) {
  contents_archive_ = QString::fromStdString(archive ? archive->file.name : archive.error().path.string());
  help_visible_ = -1;
  rtfAyuda1->hide();
  PlaceInHelpPanelsPlace(*txtContenido);
  if (archive) {
    txtContenido->setPlainText(ContentsPanelReading(contents_archive_));
    contents_reader_->setFuture(QtConcurrent::run([source = archive->bytes, name = archive->file.name] {
      return ReadArchiveContents(*source, name, kShownTextLimit);
    }));
  } else {
    contents_reader_->setFuture(QFuture<ArchiveContents>());  // a reading still under way is not shown
    txtContenido->setPlainText(ContentsPanelFailure(contents_archive_, ReasonText(archive.error())));
  }
  txtContenido->raise();
  txtContenido->show();
  txtContenido->setFocus();
  TellShown();
}

void OverlayPanels::Contents_Read() {
  if (!contents_reader_->future().isValid() || contents_reader_->future().resultCount() == 0) return;
  // Prose wraps at the panel's width, in the characters of its fixed font; pictures drawn in text keep theirs.
  const int columns =
      txtContenido->viewport()->width() / std::max(1, txtContenido->fontMetrics().horizontalAdvance(QLatin1Char('M')));
  txtContenido->setPlainText(ContentsPanelText(contents_archive_, contents_reader_->result(), columns));
  // The reader starts at the top: the entries, then the read-me.
  txtContenido->moveCursor(QTextCursor::Start);
}

// --- Programs ----------------------------------------------------------------------------------------------------

void OverlayPanels::ShowPrograms(const std::vector<std::string>& programs, const QString& heading) {
  static_cast<HeadedList*>(lProgramas)->SetHeading(heading);
  lProgramas->clear();
  for (const std::string& name : programs) lProgramas->addItem(QString::fromStdString(name));
  PlaceInHelpPanelsPlace(*lProgramas);
  lProgramas->show();
  lProgramas->raise();
  lProgramas->setFocus();
  lProgramas->setCurrentRow(0);
  TellShown();
}

void OverlayPanels::HidePrograms() {
  lProgramas->hide();
  TellShown();
}

std::optional<std::string> OverlayPanels::ChosenProgram() const {
  const QListWidgetItem* item = lProgramas->currentItem();
  if (item == nullptr) return std::nullopt;
  return item->text().toStdString();
}

bool OverlayPanels::IsProgramList(const QObject* object) const {
  return object == lProgramas;
}

}  // namespace qob
