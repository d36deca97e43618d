// A list of check boxes (the area and genre lists). A press on an item's check box highlights
// the item too, as a Windows check list does: Qt's item delegate takes that press for the
// check mark before the view would select the item. Its rows have one fixed height, and it
// shows only whole rows: what is left of its height below the last whole row is an empty strip
// of the list's own colour, never a row cut in half.
#pragma once

#include <QListWidget>

namespace Unizelvino {

class CheckListBox : public QListWidget {
 public:
  CheckListBox(int rowHeight, QWidget* parent);

  int RowHeight() const { return rowHeight_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int rowHeight_;
};

}  // namespace Unizelvino
