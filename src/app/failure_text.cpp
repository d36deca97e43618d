/*
 * Separates the library's or the system's words from the program's Japanese error text by
 * full-width parentheses, counting any code unit at or above U+3000 as Japanese. SplitFailureText
 * moves each Japanese-free part into details. WithoutLibraryWords instead drops only those parts
 * that also hold a lower-case Latin letter.
 */
#include "app/failure_text.h"

#include <QRegularExpression>

namespace Unizelvino {
namespace {

// Text the program wrote itself has Japanese in it; a library's message has none.
bool HasJapanese(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x3000) return true;
  }
  return false;
}

}  // namespace

QString WithoutLibraryWords(const QString& text) {
  static const QRegularExpression parenthesised(QStringLiteral("（([^（）]*)）"));
  static const QRegularExpression lowerLatin(QStringLiteral("[a-z]"));
  QString kept;
  qsizetype from = 0;
  for (QRegularExpressionMatchIterator it = parenthesised.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const QString inside = match.captured(1);
    // A part such as （HTTP 500） has no lower-case letter and stays, while （timeout） goes along
    // with its parentheses.
    if (HasJapanese(inside) || !inside.contains(lowerLatin)) continue;
    kept += text.mid(from, match.capturedStart() - from);
    from = match.capturedEnd();
  }
  return kept + text.mid(from);
}

FailureText SplitFailureText(const QString& error) {
  FailureText split;
  qsizetype from = 0;
  for (;;) {
    const qsizetype open = error.indexOf(QChar(0xFF08), from);                       // （
    const qsizetype close = open < 0 ? -1 : error.indexOf(QChar(0xFF09), open + 1);  // ）
    if (close < 0) break;
    const QString inside = error.mid(open + 1, close - open - 1);
    // A nested opening inside: the outer part is the program's own; look further in.
    if (inside.contains(QChar(0xFF08)) || HasJapanese(inside) || inside.trimmed().isEmpty()) {
      split.cause += error.mid(from, open + 1 - from);
      from = open + 1;
      continue;
    }
    split.cause += error.mid(from, open - from);
    split.details += (split.details.isEmpty() ? QString() : QStringLiteral("\n")) + inside;
    from = close + 1;
  }
  split.cause += error.mid(from);
  return split;
}

}  // namespace Unizelvino
