// The two hidden maintenance buttons: the postal table rebuild and the six-city supplement.
// The work itself lives in the maintenance unit, shared with the command line; here it runs
// on the window's thread, which shows the progress and lets pending events run between cities.
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "app/frm_main.h"
#include "app/frm_main_guarded.h"
#include "app/user_prompts.h"
#include "common/cp932.h"
#include "common/settings.h"
#include "maintenance/postal_rebuild.h"

namespace Unizelvino {
namespace {

class WindowRebuildHost : public zlv::PostalRebuildHost {
 public:
  WindowRebuildHost(QProgressBar* bar, bool useBar, std::function<void(const QString&)> status)
      : bar_(bar), useBar_(useBar), status_(std::move(status)) {}

  void SetRange(int cityCount) override {
    bar_->setRange(0, cityCount);
    bar_->setValue(0);
  }

  void Step(const std::string& statusText) override {
    QCoreApplication::processEvents();
    if (useBar_) bar_->setValue(bar_->value() + 1);
    status_(QString::fromStdString(zlv::cp932::ToUtf8(statusText)));
  }

 private:
  QProgressBar* bar_;
  bool useBar_;
  std::function<void(const QString&)> status_;
};

}  // namespace

void TFrmMain::RunPostalMaintenance(bool fullRebuild) {
  Guarded([&] {
    const zlv::NetworkSettingsResult net = zlv::LoadNetworkSettings(programFolder_);
    if (!net.rebuildError.empty()) {
      ReportError(QStringLiteral("Error"), QString::fromStdString(net.rebuildError));
      return;
    }
    WindowRebuildHost host(prgBar, fullRebuild, [this](const QString& text) {
      SetStatus(text);
      lblStatus->repaint();
    });
    const zlv::PostalRebuildResult result =
        fullRebuild ? zlv::RebuildPostalTable(*Adocn, net.settings, programFolder_, host)
                    : zlv::SupplementPostalTable(*Adocn, net.settings, programFolder_, host);
    if (!result.error.empty()) {
      ReportError(QStringLiteral("Error"), QString::fromStdString(result.error));
    }
    if (!result.doneMessage.empty()) {
      const std::string errorCities =
          fullRebuild ? zlv::ErrorCitiesText(result) : zlv::EmptyCitiesText(result);
      prompts_->Plain(this,
                      QString::fromStdString(zlv::cp932::ToUtf8(result.doneMessage) +
                                             (errorCities.empty() ? "" : "\n\n" + errorCities)));
    }
  });
}

void TFrmMain::btnUpdateAreaClick() { RunPostalMaintenance(true); }

void TFrmMain::btnUpdateArea2Click() { RunPostalMaintenance(false); }

}  // namespace Unizelvino
