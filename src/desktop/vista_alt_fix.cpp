/*
 * Keeps one TFormObj for each top-level window, on Windows Vista or later only. Each time the
 * event loop is about to wait, the list is refreshed: new windows are added, vanished ones are
 * dropped, and those still present repaint if a cue change was noted. On other systems forms_
 * stays null and the idle hook is never connected, so ApplicationEventsIdle does nothing.
 */
#include "desktop/vista_alt_fix.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QOperatingSystemVersion>

namespace Vistaaltfixunit {

TVistaAltFix::TVistaAltFix(QObject* owner) : QObject(owner) {
  if (!VistaWithTheme()) return;
  forms_ = std::make_unique<std::vector<std::unique_ptr<TFormObj>>>();
  // The dispatcher is about to wait for events: the message queue has just run empty.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
    idleHook_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                        &TVistaAltFix::ApplicationEventsIdle);
  }
}

TVistaAltFix::~TVistaAltFix() { disconnect(idleHook_); }

bool TVistaAltFix::VistaWithTheme() {
#ifdef Q_OS_WIN
  return QOperatingSystemVersion::current() >= QOperatingSystemVersion::WindowsVista;
#else
  return false;
#endif
}

void TVistaAltFix::ApplicationEventsIdle() {
  if (!forms_) return;
  for (auto& record : *forms_) record->StillPresent = false;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    bool known = false;
    for (auto& record : *forms_) {
      if (record->WatchedForm == window) {
        record->StillPresent = true;
        known = true;
        break;
      }
    }
    if (!known) forms_->push_back(std::make_unique<TFormObj>(window, RepaintAll));
  }
  // Walking the list backwards lets erase remove an entry without skipping the one after it.
  for (auto i = forms_->size(); i-- > 0;) {
    if ((*forms_)[i]->StillPresent) {
      (*forms_)[i]->RepaintIfNeeded();
    } else {
      forms_->erase(forms_->begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace Vistaaltfixunit
