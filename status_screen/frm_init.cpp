#include "status_screen/frm_init.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include "assets/art.h"
#include "host/host_paths.h"
#include "install/extract.h"
#include "install/install_command.h"
#include "install/install_plan.h"
#include "status_screen/text.h"
#include "translations/error_text.h"

namespace qob {
namespace {

constexpr SourceText kCaption = QOB_TEXT("FrmInit", "Menú CD QOB Shareware");
constexpr SourceText kInstalling = QOB_TEXT("FrmInit", "Se procede a instalar:");
// Before anything is written the person sees where it goes, not only what: %1 is the archive, %2 the destination,
// each line that names one fitted to the window on its own.
constexpr SourceText kConfirmInstall = QOB_TEXT("FrmInit", "Haga clic o pulse una tecla para instalar \r%1\ren %2");
constexpr SourceText kFinished =
    QOB_TEXT("FrmInit", "Proceso terminado.\rHaga clic o pulse una tecla para volver al menú.");

}  // namespace

FrmInit::FrmInit(Services services) : QWidget(nullptr), services_(std::move(services)) {
  services_.disc = DiscOf(services_);
  setObjectName("frmInit");
  setWindowTitle(Tr(kCaption));
  setWindowIcon(AppIcon());
  // Fixed single border, no minimise and no maximise button. A dialog: while it asks, the main window is hidden, so
  // it is the only window of the menu on the screen, and window managers offer no way to iconify a dialog away.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setAutoFillBackground(true);

  timPausa = new QTimer(this);
  timPausa->setObjectName("timPausa");
  timPausa->setSingleShot(false);
  timPausa->setInterval(services_.credits_pause_ms);

  imgCredits = new ZoneLabel(this);
  imgCredits->setObjectName("imgCredits");
  imgCredits->setPixmap(RenderArt(Art::Credits, devicePixelRatioF()));
  imgCredits->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  imgCredits->hide();

  lblNota = new QLabel(this);
  lblNota->setObjectName("lblNota");
  lblNota->setAlignment(Qt::AlignCenter);
  QPalette note_palette = lblNota->palette();
  note_palette.setColor(QPalette::All, QPalette::WindowText, QColor(255, 255, 0));
  lblNota->setPalette(note_palette);
  lblNota->hide();

  imgWelcome = new ZoneLabel(this);
  imgWelcome->setObjectName("imgWelcome");
  imgWelcome->setPixmap(RenderArt(Art::Welcome, devicePixelRatioF()));
  imgWelcome->setGeometry(0, 0, 640, 480);

  Label1 = new ZoneLabel(this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(false);
  Label1->setFont(MenuSansSerif(13.5, true));
  QPalette label_palette = Label1->palette();
  label_palette.setColor(QPalette::All, QPalette::WindowText, Qt::white);
  Label1->setPalette(label_palette);
  Label1->setGeometry(147, 8, 9, 24);  // 2205, 120, 135 x 360 twips at the standard scale

  SetAccessibility();
  ConnectHandlers();
}

void FrmInit::SetAccessibility() {
  imgWelcome->setAccessibleName(Tr(QOB_TEXT("FrmInit", "Bienvenida")));
  Label1->SetZoneRole(ZoneRole::Announcer);
  Label1->setAccessibleName(Tr(QOB_TEXT("FrmInit", "Mensaje")));
  imgCredits->SetZoneRole(ZoneRole::Announcer);
  imgCredits->setAccessibleName(Tr(QOB_TEXT("FrmInit", "Créditos")));
}

void FrmInit::ConnectHandlers() {
  connect(timPausa, &QTimer::timeout, this, &FrmInit::timPausa_Timer);
  connect(imgCredits, &ZoneLabel::clicked, this, &FrmInit::imgCredits_Click);
  connect(Label1, &ZoneLabel::clicked, this, &FrmInit::Label1_Click);
}

double FrmInit::OuterWidthTwips() const {
  return qob::OuterWidthTwips(*this, services_);
}
double FrmInit::OuterHeightTwips() const {
  return qob::OuterHeightTwips(*this, services_);
}

void FrmInit::Show() {
  if (!loaded_) Form_Load();
  if (isHidden()) {
    // The user cannot move the status screen, nor resize it.
    ForbidMoveAndResize(*this);
    // A transient of the main window: window managers keep it with its parent, above it, and off the task list.
    if (auto* parent = dynamic_cast<QWidget*>(main_window_); parent != nullptr && windowHandle() != nullptr) {
      windowHandle()->setTransientParent(parent->windowHandle());
    }
    // Centred on the screen when first shown.
    if (!placed_ && screen() != nullptr) {
      move(screen()->availableGeometry().center() - rect().center());
      placed_ = true;
    }
    show();
  }
  raise();
  activateWindow();
}

void FrmInit::EndWelcome() {
  imgWelcome->hide();
  hide();
}

void FrmInit::ArmInstall() {
  InitState = qob::InitState::InstallPending;
}

void FrmInit::AskInstallConfirmation(std::string destino, std::string zip_path) {
  InitState = qob::InitState::InstallPending;
  Destino = std::move(destino);
  ZipPath = std::move(zip_path);
  QStringList lines = Tr(kConfirmInstall).split(QLatin1Char('\r'));
  for (QString& line : lines) {
    if (!line.contains(QLatin1String("%1")) && !line.contains(QLatin1String("%2"))) continue;
    line = FittedLine(QString::fromStdString(Fill(line.toStdString(), {ZipPath, Destino})));
  }
  ShowInitMessage(lines.join(QLatin1Char('\r')));
  Show();
  setEnabled(true);
}

void FrmInit::Form_Load() {
  loaded_ = true;
  double fx = services_.twips_per_pixel_x();
  double fy = services_.twips_per_pixel_y();
  // The screen's own factors, unclamped: at 12 twips per pixel this is 7680 x 5760 twips.
  SetOuterSizeTwips(*this, services_, 640 * fx, 480 * fy);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setEnabled(false);
  CentreMessage();
  if (main_window_ != nullptr) main_window_->ShowMainWindow();
  QCoreApplication::processEvents();
  Label1->setText(QString());
  QCoreApplication::processEvents();
  if (main_window_ != nullptr) main_window_->ClearDestinoFocus();
  hide();
}

void FrmInit::ShowInitMessage(const QString& message) {
  Label1->setText(LabelLines(message));
  Label1->Announce(Label1->text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
  Label1->adjustSize();
  CentreMessage();
}

QString FrmInit::FittedLine(const QString& line) const {
  // A path longer than the screen is wide keeps its two ends, the disc's folder and the archive's name, and loses
  // its middle: centred and cut at both edges, it would show neither.
  constexpr int kMargin = 16;
  return Label1->fontMetrics().elidedText(line, Qt::ElideMiddle, width() - 2 * kMargin);
}

void FrmInit::CentreMessage() {
  double fx = services_.twips_per_pixel_x();
  double fy = services_.twips_per_pixel_y();
  double label_width = Label1->width() * fx;
  double label_height = Label1->height() * fy;
  double top = (OuterHeightTwips() - label_height) / 2;
  double left = (OuterWidthTwips() - label_width) / 2;
  Label1->move(TwipsToPixels(left, fx), TwipsToPixels(top, fy));
}

void FrmInit::Form_Click() {
  Show();
  switch (InitState) {
    case qob::InitState::InstallPending:
      InstallAction();
      InitState = qob::InitState::ExtractorLaunched;
      Form_Click();
      break;
    case qob::InitState::ExtractorLaunched:
      FinishedAction();
      break;
    case qob::InitState::Finished:
      if (main_window_ != nullptr) main_window_->ShowMainWindow();
      setEnabled(false);
      break;
    case qob::InitState::Leaving:
      LeavingAction();
      return;
    case qob::InitState::None:
      break;
  }
  hide();
  if (main_window_ != nullptr) main_window_->ShowMainWindow();
}

void FrmInit::Form_KeyPress() {
  services_.beep();
  Form_Click();
}

void FrmInit::InstallAction() {
  ShowInitMessage(Tr(kInstalling) + QLatin1Char('\r') + FittedLine(QString::fromStdString(ZipPath)));
  if (services_.disc_extractor_on_path && !services_.disc_extractor_on_path()) {
    if (main_window_ != nullptr) main_window_->InstallInProcess(Destino, ZipPath);
    return;
  }
  // The extractor gets the file the disc's one rule found, never a path it would look up again by itself.
  Result<InstallJob> job = PlanInstall(*services_.disc, ZipPath, Destino, HomeFolder(), services_.current_folder);
  if (!job && job.error().kind == ErrorKind::kBadDestination) {
    if (main_window_ != nullptr) main_window_->ReportInstallRefused(ErrorText(job.error()).toStdString());
    return;
  }
  // unzip32 reads ZIP archives only: a title of another kind, or no archive, is installed in this process.
  if (job && !ForTheDiscExtractor(*job->archive.bytes, job->archive.file.name)) {
    if (main_window_ != nullptr) main_window_->InstallInProcess(Destino, ZipPath);
    return;
  }
  std::filesystem::path archive;
  if (job) {
    archive = services_.disc->HostPath(job->archive.file.entry);
    // An image's archive has no file of the host: it is copied to a private folder that goes away when the menu
    // ends, because an extractor of its own reads files only.
    if (archive.empty()) archive = CopyArchiveOutOfImage(*services_.disc, job->archive.file).value_or(archive);
  }
  if (archive.empty()) {
    LaunchOutcome refused;
    // An archive the image holds that could not be copied out is as far from the extractor as one not on the disc.
    refused.error = Error{"not on the disc", ZipPath, job ? "it cannot be copied out of the image" : job.error().reason,
                          ErrorKind::kOutsideDisc};
    if (main_window_ != nullptr) main_window_->ReportExtractorNotStarted(refused);
    return;
  }
  LaunchOutcome outcome = services_.launcher->LaunchExtractor(ExtractorArguments(Destino, archive.string()));
  if (!outcome.started && main_window_ != nullptr) main_window_->ReportExtractorNotStarted(outcome);
}

std::optional<std::filesystem::path> FrmInit::CopyArchiveOutOfImage(const Disc& disc, const DiscFile& file) {
  Result<std::filesystem::path> folder = archive_copies_.Path();
  if (!folder) return std::nullopt;
  // One folder per copy, so that two titles with one file name never share a copy.
  const std::filesystem::path target = *folder / std::to_string(++archive_copy_count_);
  std::error_code ec;
  std::filesystem::create_directory(target, ec);
  const std::filesystem::path copy = target / file.name;
  if (ec || CopyDiscFile(disc, file.entry, copy)) return std::nullopt;
  return copy;
}

void FrmInit::FinishedAction() {
  ShowInitMessage(Tr(kFinished));
  InitState = qob::InitState::Finished;
}

void FrmInit::ShowCredits(const QString& note) {
  InitState = qob::InitState::Leaving;
  Label1->hide();
  double fx = services_.twips_per_pixel_x();
  double fy = services_.twips_per_pixel_y();
  // 640 x 480 pixels in twips by the screen's own factors, placed back in pixels by the same factors.
  // Its area is 640 x 480 pixels in twips by the screen's own factors; the 640 x 456 picture is drawn at its own
  // size from the top-left corner, leaving a black strip below it.
  QRectF twips(0, 0, 640 * fx, 480 * fy);
  imgCredits->setGeometry(0, 0, TwipsToPixels(twips.width(), fx), TwipsToPixels(twips.height(), fy));
  imgCredits->show();
  imgCredits->raise();
  if (!note.isEmpty()) {
    const int picture_bottom =
        imgCredits->pixmap().isNull() ? height() - 24 : qRound(imgCredits->pixmap().deviceIndependentSize().height());
    lblNota->setText(note);
    lblNota->setGeometry(0, picture_bottom, width(), height() - picture_bottom);
    lblNota->show();
    lblNota->raise();
  }
  Show();
  imgCredits->Announce(note.isEmpty() ? Tr(QOB_TEXT("FrmInit", "Créditos"))
                                      : Tr(QOB_TEXT("FrmInit", "Créditos")) + QStringLiteral(". ") + note);
  timPausa->setInterval(services_.credits_pause_ms);
  timPausa->start();
}

void FrmInit::timPausa_Timer() {
  timPausa->stop();
  if (main_window_ != nullptr) main_window_->CloseMainWindow();
  hide();
  EndProgram();
}

void FrmInit::imgCredits_Click() {
  timPausa->stop();
  timPausa_Timer();
}

void FrmInit::LeavingAction() {
  if (main_window_ != nullptr) main_window_->HideMainWindow();
  hide();
  if (main_window_ != nullptr) main_window_->CloseMainWindow();
  EndProgram();
}

void FrmInit::EndProgram() {
  timPausa->stop();
  ending_ = true;
  close();
  services_.end_program();
}

void FrmInit::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void FrmInit::mouseReleaseEvent(QMouseEvent* event) {
  bool was_pressed = pressed_;
  pressed_ = false;
  event->accept();
  if (was_pressed && event->button() == Qt::LeftButton) Form_Click();
}

void FrmInit::keyPressEvent(QKeyEvent* event) {
  // Character keys only: letters, digits, the space bar, Enter, Esc; not function or arrow keys.
  if (event->text().isEmpty()) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  Form_KeyPress();
}

void FrmInit::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Iconified all the same (a window manager's key, a pager): nothing of the menu would be left on the screen and
  // nothing to bring it back with, so it comes back at once.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    QTimer::singleShot(0, this, [this] {
      if (!isMinimized()) return;
      setWindowState(windowState() & ~Qt::WindowMinimized);
      show();
      raise();
      activateWindow();
    });
  }
}

void FrmInit::closeEvent(QCloseEvent* event) {
  if (ending_) {
    event->accept();
    return;
  }
  // The close box: it cancels a waiting installation, ends the program during the credits, and does nothing else.
  event->ignore();
  if (InitState == qob::InitState::InstallPending) {
    InitState = qob::InitState::None;
    hide();
    if (main_window_ != nullptr) main_window_->ShowMainWindow();
  } else if (InitState == qob::InitState::Leaving) {
    timPausa_Timer();
  }
}

}  // namespace qob
