// The style of a drop-down list box whose list opens below the box with a fixed number of rows
// (maxVisibleItems) and a scroll bar, as on Windows. Styles that open the list as a menu over
// the box (Fusion among them) show every item and ignore the row count: 48 areas make a list
// taller than many screens.
#pragma once

#include <QProxyStyle>

namespace Unizelvino {

class ListPopupStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace Unizelvino
