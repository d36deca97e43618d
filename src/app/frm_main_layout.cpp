// The window's layout at any size, and the size kept between starts.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>
#include <charconv>
#include <filesystem>

#include "app/frm_main.h"
#include "common/settings.h"

namespace Unizelvino {
namespace {

// "417x391" as a size; an empty size for anything else.
QSize SizeFromText(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return {};
  int width = 0;
  int height = 0;
  const auto [widthEnd, widthError] = std::from_chars(text.data(), text.data() + x, width);
  const auto [heightEnd, heightError] =
      std::from_chars(text.data() + x + 1, text.data() + text.size(), height);
  if (widthError != std::errc() || heightError != std::errc() || widthEnd != text.data() + x ||
      heightEnd != text.data() + text.size())
    return {};
  return {width, height};
}

}  // namespace

void TFrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutControls();
}

void TFrmMain::LayoutControls() {
  if (!prgBar) return;  // a size given before the controls are made
  // What the window has beyond its designed size: the area list takes half the width, the genre
  // list the rest; both take the height, and what is below them moves down.
  const int dx = std::max(0, width() - kDesignedSize.width());
  const int dy = std::max(0, height() - kDesignedSize.height());
  const int left = dx / 2;
  const int right = dx - left;
  cmbArea->setGeometry(101, 10, 105 + left, 20);
  clstArea->setGeometry(6, 34, 200 + left, 244 + dy);
  chkSave->setGeometry(8, 283 + dy, 180, 14);
  img01->setGeometry(184, 282 + dy, 17, 17);
  btnConnection->setGeometry(300 + dx, 10, 58, 20);
  btnHelp->setGeometry(362 + dx, 10, 50, 20);
  chkCtgr->setGeometry(215 + left, 15, 82, 14);
  clstCtgr->setGeometry(212 + left, 34, 200 + right, 324 + dy);
  btnAction->setGeometry(6, 301 + dy, 99, 28);
  btnClear->setGeometry(106, 301 + dy, 100, 28);
  btnCancel->setGeometry(6, 329 + dy, 200, 28);
  const int guideWidth = lblGuide->sizeHint().width();
  lblGuide->setGeometry(412 + dx - guideWidth, 359 + dy, guideWidth, 16);
  prgBar->setGeometry(0, 375 + dy, width(), 16);
  PlaceStatus();
}

void TFrmMain::PlaceStatus() {
  const int rightEdge = width() - (kDesignedSize.width() - 412);
  const int room = rightEdge - 4;
  const QString shown = lblStatus->fontMetrics().elidedText(statusText_, Qt::ElideMiddle, room);
  lblStatus->setText(shown);
  // The whole line when it is cut; and what a click on a result does.
  QString tip = shown == statusText_ ? QString() : statusText_;
  if (!statusFolder_.isEmpty())
    tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) +
           QStringLiteral("クリックすると保存先のフォルダを開きます");
  lblStatus->setToolTip(tip);
  const int textWidth = lblStatus->fontMetrics().horizontalAdvance(shown);
  // The guide line's row, whole: a row of 12 pixels cut the descenders, and the underscores of
  // a file name read as spaces.
  lblStatus->setGeometry(rightEdge - textWidth, 359 + (height() - kDesignedSize.height()),
                         textWidth, 16);
}

QSize TFrmMain::RememberedSize() const {
  const std::optional<std::string> kept =
      zlv::ReadIniValue(zlv::SettingsPath(programFolder_), "Window", "Size");
  QSize size = kept ? SizeFromText(*kept) : QSize();
  if (!size.isValid()) return kDesignedSize;
  // A size kept on a larger screen is fitted to this one.
  const QSize screenSize = screen()->availableGeometry().size();
  return size.expandedTo(kDesignedSize).boundedTo(screenSize.expandedTo(kDesignedSize));
}

void TFrmMain::RememberSize() {
  const QSize size = isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
  if (!size.isValid()) return;
  zlv::WriteIniValues(
      zlv::SettingsPath(programFolder_), "Window",
      {{"Size", std::to_string(size.width()) + "x" + std::to_string(size.height())}});
}

}  // namespace Unizelvino
