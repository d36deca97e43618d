// One watched top-level window of the keyboard-cue fix: notes that the keyboard cues changed
// and repaints the window with every native child window at the next idle moment.
#pragma once

#include <QPointer>
#include <QWindow>

namespace Vistaaltfixunit {

class TFormObj {
 public:
  TFormObj(QWindow* form, bool repaintAll);

  QPointer<QWindow> WatchedForm;
  bool StillPresent = true;  // renewed at each idle pass
  bool CuesChanged = false;  // a cue change was seen since the last repaint
  bool RepaintAll = true;

  // The system tells the form that its keyboard cues (access-key underlines) changed.
  void NoteCuesChanged() { CuesChanged = true; }
  void RepaintIfNeeded();
};

}  // namespace Vistaaltfixunit
