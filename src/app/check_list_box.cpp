#include "app/check_list_box.h"

#include <QMouseEvent>

#include "app/fixed_height_delegate.h"

namespace Unizelvino {

CheckListBox::CheckListBox(int rowHeight, QWidget* parent)
    : QListWidget(parent), rowHeight_(rowHeight) {
  setItemDelegate(new FixedHeightDelegate(rowHeight_, this));
  setUniformItemSizes(true);
  // A horizontal scroll bar would take rows' height away; a name too long is cut at its end.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The strip below the last row is the list's, not the window's.
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
}

void CheckListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QModelIndex pressed = indexAt(event->position().toPoint());
    if (pressed.isValid()) setCurrentIndex(pressed);
  }
  QListWidget::mousePressEvent(event);
}

void CheckListBox::resizeEvent(QResizeEvent* event) {
  // The height inside the frame, whatever the style's frame is: the viewport takes the whole
  // rows of it.
  setViewportMargins(0, 0, 0, contentsRect().height() % rowHeight_);
  QListWidget::resizeEvent(event);
}

}  // namespace Unizelvino
