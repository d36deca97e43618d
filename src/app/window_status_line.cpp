/*
 * Rewrites a trailing fetch counter on the status line into words, keeping everything before it.
 */
#include "app/window_status_line.h"

#include <QRegularExpression>

namespace Unizelvino {

QString WindowStatusLine(const QString& statusLine) {
  static const QRegularExpression counter(QStringLiteral(" 取得中 \\((\\d+)/(\\d+)\\)$"));
  const QRegularExpressionMatch match = counter.match(statusLine);
  if (!match.hasMatch()) return statusLine;
  const QString place = statusLine.left(match.capturedStart());
  return place + QStringLiteral("　この住所の店舗 %1/%2").arg(match.captured(1), match.captured(2));
}

}  // namespace Unizelvino
