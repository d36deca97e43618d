// The application style with the hint (tool tip) wake-up delay of the window: hints appear
// almost at once.
#pragma once

#include <QProxyStyle>

namespace Unizelvino {

class HintDelayStyle : public QProxyStyle {
 public:
  explicit HintDelayStyle(int wakeUpDelayMs) : wakeUpDelayMs_(wakeUpDelayMs) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;

 private:
  int wakeUpDelayMs_;
};

// Installs the style on the application once; later calls only change the delay.
void SetApplicationHintDelay(int wakeUpDelayMs);

}  // namespace Unizelvino
