// A list of check boxes (the area and genre lists). A press on an item's check box highlights
// the item too, as a Windows check list does: Qt's item delegate takes that press for the
// check mark before the view would select the item.
#pragma once

#include <QListWidget>
#include <QMouseEvent>

namespace Unizelvino {

class CheckListBox : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      const QModelIndex pressed = indexAt(event->position().toPoint());
      if (pressed.isValid()) setCurrentIndex(pressed);
    }
    QListWidget::mousePressEvent(event);
  }
};

}  // namespace Unizelvino
