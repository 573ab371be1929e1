#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "main_window/qob_main.h"
#include "platform/services.h"
#include "status_screen/frm_init.h"

namespace qob {

// The menu's two windows over one disc, opened from within a running program: where the menu would end the
// program (Esc, the credits, the exit zone), the session closes its windows and tells its owner instead.
class MenuSession : public QObject {
  Q_OBJECT

 public:
  // services: the host services of the menu; their disc and current folder are set by Open.
  explicit MenuSession(Services services, QObject* parent = nullptr);
  ~MenuSession() override;

  // Opens the disc at location (a folder or an image) and shows the menu over it, the title of record selected
  // when given. on_end is called from the event loop once the menu has ended and its windows are gone. Gives the
  // reason when the disc or its catalog cannot be read; nothing is then shown. One disc at a time.
  std::optional<QString> Open(const std::string& location, std::optional<std::int64_t> record,
                              std::function<void()> on_end);

  // The menu while it runs, else null.
  QobMain* Menu() const { return main_.get(); }
  FrmInit* StatusScreen() const { return frm_init_.get(); }

 signals:
  // After on_end, when the menu ended because the program was asked to end (SIGINT, SIGTERM, SIGHUP): the
  // session's owner ends the program too, as the menu alone would have.
  void EndedOnSignal();

 private:
  void End();

  Services services_;
  std::unique_ptr<FrmInit> frm_init_;
  std::unique_ptr<QobMain> main_;
  std::function<void()> on_end_;
  // The current folder before the menu moved into the disc's menu folder; restored when it ends.
  std::filesystem::path previous_folder_;
};

}  // namespace qob
