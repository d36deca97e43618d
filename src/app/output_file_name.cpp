#include "app/output_file_name.h"

#include <QFile>

namespace Unizelvino {

QString ProposedFileName(int areaIndex, const QString& areaText) {
  QString name = QStringLiteral("Zelvinoリスト");
  if (areaIndex >= 1 && areaIndex <= 47) name += "_" + areaText;
  return name + ".csv";
}

QString WithCsvExtension(const QString& chosenPath) {
  const qsizetype nameStart = chosenPath.lastIndexOf('/') + 1;
  const qsizetype dot = chosenPath.lastIndexOf('.');
  const bool hasExtension = dot >= nameStart;
  if (hasExtension && chosenPath.mid(dot).compare(".csv", Qt::CaseInsensitive) == 0) {
    return chosenPath;
  }
  return chosenPath + ".csv";
}

std::filesystem::path LocalPath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace Unizelvino
