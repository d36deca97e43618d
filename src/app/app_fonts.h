// The window's fonts: the Japanese proportional Gothic face the window was drawn for, then the
// Gothic faces a Linux desktop has (IPAPGothic from fonts-ipafont-gothic first).
#pragma once

#include <QFont>

namespace Unizelvino {

QFont WindowFont();     // 12 pixels
QFont CheckListFont();  // 13 pixels

}  // namespace Unizelvino
