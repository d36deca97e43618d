// The main window's keyboard-cue repair component. The fault it repairs (themed controls that
// do not redraw when the access-key underlines appear) belongs to themed Windows, and nothing
// here ever reports a cue change, so the component does nothing: the window creates it as its
// child and it goes away with the window.
#pragma once

#include <QObject>

namespace Vistaaltfixunit {

class TVistaAltFix : public QObject {
 public:
  explicit TVistaAltFix(QObject* owner) : QObject(owner) {}
};

}  // namespace Vistaaltfixunit
