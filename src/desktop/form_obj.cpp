/*
 * Asks a watched window and, recursively, each of its direct child windows for an update once a
 * cue change has been noted; clearing the flag first makes several changes cost one repaint.
 */
#include "desktop/form_obj.h"

namespace Vistaaltfixunit {
namespace {

void RepaintTree(QWindow* window) {
  window->requestUpdate();
  for (QWindow* child : window->findChildren<QWindow*>(Qt::FindDirectChildrenOnly)) {
    RepaintTree(child);
  }
}

}  // namespace

TFormObj::TFormObj(QWindow* form, bool repaintAll) : WatchedForm(form), RepaintAll(repaintAll) {}

void TFormObj::RepaintIfNeeded() {
  if (!CuesChanged) return;
  CuesChanged = false;
  if (WatchedForm) RepaintTree(WatchedForm);
}

}  // namespace Vistaaltfixunit
