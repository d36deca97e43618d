/*
 * A proxy style that answers the tool-tip wake-up delay with its own value and passes every other
 * hint to the wrapped style. SetApplicationHintDelay puts it on the application.
 */
#include "app/hint_style.h"

#include <QApplication>

namespace Unizelvino {

int HintDelayStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
  if (hint == QStyle::SH_ToolTip_WakeUpDelay) return wakeUpDelayMs_;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void SetApplicationHintDelay(int wakeUpDelayMs) {
  // A new style is set only when the installed one is not this style or reports another delay.
  if (auto* current = dynamic_cast<HintDelayStyle*>(QApplication::style())) {
    if (current->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, nullptr, nullptr) ==
        wakeUpDelayMs) {
      return;
    }
  }
  QApplication::setStyle(new HintDelayStyle(wakeUpDelayMs));
}

}  // namespace Unizelvino
