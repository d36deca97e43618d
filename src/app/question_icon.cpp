#include "app/question_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace Unizelvino {

QPixmap QuestionMarkPixmap() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient ground(0, 0, 0, 16);
  ground.setColorAt(0, QColor(0x5b, 0x9b, 0xe6));
  ground.setColorAt(1, QColor(0x1f, 0x5f, 0xb4));
  painter.setPen(QPen(QColor(0x1a, 0x4f, 0x96), 1));
  painter.setBrush(ground);
  painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));

  // The mark itself: a hook and a dot, drawn rather than typeset so it never depends on fonts.
  QPainterPath hook;
  hook.moveTo(5.5, 6.0);
  hook.cubicTo(5.5, 3.2, 10.5, 3.2, 10.5, 6.0);
  hook.cubicTo(10.5, 7.8, 8.0, 8.0, 8.0, 10.0);
  painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(hook);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(8.0, 12.4), 1.1, 1.1);
  return pixmap;
}

}  // namespace Unizelvino
