#include "main_window/menu_session.h"

#include <QTimer>
#include <iostream>
#include <system_error>
#include <utility>

#include "disc/disc.h"
#include "host/disc_options.h"
#include "main_window/opening_progress.h"
#include "status_screen/text.h"
#include "translations/error_text.h"

namespace qob {

MenuSession::MenuSession(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

MenuSession::~MenuSession() {
  main_.reset();
  frm_init_.reset();
}

std::optional<QString> MenuSession::Open(const std::string& location, std::optional<std::int64_t> record,
                                         std::function<void()> on_end) {
  if (main_) return Tr(QOB_TEXT("MenuSession", "Ya hay un disco abierto."));
  // As from the command line: an archived image is read through the cache, its first opening with progress.
  Result<std::unique_ptr<Disc>> disc = OpenDiscShowingProgress(location, HostDiscOptions());
  if (!disc) return ReasonText(disc.error());
  for (const std::string& notice : (*disc)->Notices()) std::cerr << "qobmenu: " << notice << std::endl;
  Services services = services_;
  services.disc = std::move(*disc);
  // As when the menu is started on a disc: a disc of the host runs from its menu folder; an image has none.
  std::error_code ec;
  previous_folder_ = std::filesystem::current_path(ec);
  if (std::optional<DiscEntry> menu = services.disc->Find(services.disc->MenuFolder())) {
    if (const std::filesystem::path folder = services.disc->HostPath(*menu); !folder.empty()) {
      std::filesystem::current_path(folder, ec);
      services.current_folder = std::filesystem::current_path(ec);
    }
  }
  // The status screen ends the program from within its own handlers: the windows go once those have returned.
  services.end_program = [this] { QTimer::singleShot(0, this, &MenuSession::End); };
  on_end_ = std::move(on_end);
  frm_init_ = std::make_unique<FrmInit>(services);
  main_ = std::make_unique<QobMain>(services, *frm_init_);
  if (std::optional<StartupFailure> failure = main_->Form_Load()) {
    main_.reset();
    frm_init_.reset();
    on_end_ = nullptr;
    if (!previous_folder_.empty()) std::filesystem::current_path(previous_folder_, ec);
    return failure->message;
  }
  if (record) main_->SelectRecord(*record);
  return std::nullopt;
}

void MenuSession::End() {
  if (!main_) return;
  const bool on_signal = main_->LeavingOnSignal();
  main_.reset();
  frm_init_.reset();
  std::error_code ec;
  if (!previous_folder_.empty()) std::filesystem::current_path(previous_folder_, ec);
  if (std::function<void()> on_end = std::exchange(on_end_, nullptr)) on_end();
  if (on_signal) emit EndedOnSignal();
}

}  // namespace qob
