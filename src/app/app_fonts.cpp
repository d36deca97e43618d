/*
 * Builds the program's fonts from one shared list of Gothic families, so the window and the check
 * lists differ only in pixel size.
 */
#include "app/app_fonts.h"

#include <QStringList>

namespace Unizelvino {
namespace {

QFont GothicFont(int pixelSize) {
  QFont font;
  // Qt uses the first family here that is installed, so the face's full-width and ASCII spellings
  // are both tried before any substitute.
  font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                    QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                    QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic"),
                    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace

QFont WindowFont() { return GothicFont(12); }

QFont CheckListFont() { return GothicFont(13); }

}  // namespace Unizelvino
