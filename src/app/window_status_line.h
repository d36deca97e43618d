// The run's status line as the window words it: its counter says what it counts.
#pragma once

#include <QString>

namespace Unizelvino {

// "<address - genre> 取得中 (k/n)" becomes "<address - genre>　この住所の店舗 k/n" (the shops of
// the listing being read; 0/0 where the postal code has no delivery address). Any other line is
// shown as it is.
QString WindowStatusLine(const QString& statusLine);

}  // namespace Unizelvino
