// The 16 x 16 round question-mark picture beside the history box, on a transparent ground.
#pragma once

#include <QPixmap>

namespace Unizelvino {

QPixmap QuestionMarkPixmap();

}  // namespace Unizelvino
