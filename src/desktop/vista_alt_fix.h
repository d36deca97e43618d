// Repairs themed controls that do not redraw when the keyboard cues change. The fault exists
// only on themed Windows (Vista and later); elsewhere the component is inert: it keeps no form
// records and never runs its idle pass.
#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "desktop/form_obj.h"

namespace Vistaaltfixunit {

class TVistaAltFix : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool RepaintAll MEMBER RepaintAll)

 public:
  explicit TVistaAltFix(QObject* owner);
  ~TVistaAltFix() override;

  static bool VistaWithTheme();
  // The idle pass: record new top-level windows, drop gone ones, repaint where cues changed.
  void ApplicationEventsIdle();
  bool Active() const { return forms_ != nullptr; }

  bool RepaintAll = true;

 private:
  std::unique_ptr<std::vector<std::unique_ptr<TFormObj>>> forms_;
  QMetaObject::Connection idleHook_;
};

}  // namespace Vistaaltfixunit
