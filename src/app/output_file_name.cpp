/*
 * Builds the file names the save dialog proposes and makes sure a chosen path ends in the
 * extension of its output format. The name for a ticked selection falls back to the single-area
 * name, and both extension helpers rely on ExtensionOf, which looks only past the last slash.
 * OutputFileTypes, FormatOfFileType and FileTypeOfFormat map dialog filter indexes to formats and
 * back by position in zlv::kOutputFormats; an out-of-range index or an unknown format falls to the
 * first entry.
 */
#include "app/output_file_name.h"

#include <QFile>
#include <algorithm>

namespace Unizelvino {

QString ProposedFileName(int areaIndex, const QString& areaText) {
  QString name = QStringLiteral("Zelvinoリスト");
  // Any index outside 1 to 47, for example 0, adds no area, giving "Zelvinoリスト.csv".
  if (areaIndex >= 1 && areaIndex <= 47) name += "_" + areaText;
  return name + ".csv";
}

QString ProposedFileName(int areaIndex, const QString& areaText, const QStringList& ticked,
                         int listed, zlv::OutputFormat format) {
  const QString whole = WithFormatExtension(ProposedFileName(areaIndex, areaText), format);
  // Nothing ticked, or every listed area ticked (5 of 5), proposes the whole-list name.
  if (ticked.isEmpty() || ticked.size() >= listed) return whole;
  const QString extension = QString::fromLatin1(zlv::FormatExtension(format));
  // Tries three names first and then fewer until the UTF-8 size fits; five ticked areas A to E
  // first try "Zelvinoリスト_A・B・Cほか 2 件" plus the extension.
  for (qsizetype shown = std::min<qsizetype>(3, ticked.size()); shown >= 1; --shown) {
    QString name =
        QStringLiteral("Zelvinoリスト_") + ticked.mid(0, shown).join(QStringLiteral("・"));
    if (shown < ticked.size()) name += QStringLiteral("ほか %1 件").arg(ticked.size() - shown);
    name += extension;
    if (name.toUtf8().size() <= kMaxProposedNameBytes) return name;
  }
  // Reached when even a single ticked name is too long.
  return whole;
}

QString WithCsvExtension(const QString& chosenPath) {
  return WithExtension(chosenPath, zlv::OutputFormat::kCsv);
}

namespace {

// The extension of the path's file name (from its last dot, dot included); empty for none.
QString ExtensionOf(const QString& path) {
  // With no slash, lastIndexOf gives -1, so nameStart is 0; a dot in a folder, as in "a.b/c", lies
  // before nameStart and counts as no extension.
  const qsizetype nameStart = path.lastIndexOf('/') + 1;
  const qsizetype dot = path.lastIndexOf('.');
  return dot >= nameStart ? path.mid(dot) : QString();
}

QString ExtensionText(zlv::OutputFormat format) {
  return QString::fromLatin1(zlv::FormatExtension(format));
}

}  // namespace

QString WithExtension(const QString& chosenPath, zlv::OutputFormat format) {
  const QString wanted = ExtensionText(format);
  // "out.CSV" is kept as it is for kCsv, while "out.txt" becomes "out.txt.csv".
  if (ExtensionOf(chosenPath).compare(wanted, Qt::CaseInsensitive) == 0) return chosenPath;
  return chosenPath + wanted;
}

QString WithFormatExtension(const QString& name, zlv::OutputFormat format) {
  const QString extension = ExtensionOf(name);
  if (!zlv::IsFormatExtension(extension.toStdString())) return name;
  // "Zelvinoリスト.csv" with kXlsx becomes "Zelvinoリスト.xlsx".
  return name.left(name.size() - extension.size()) + ExtensionText(format);
}

QStringList OutputFileTypes() {
  QStringList types;
  for (const zlv::OutputFormatInfo& info : zlv::kOutputFormats) {
    types << QString::fromUtf8(info.typeName.data(), static_cast<qsizetype>(info.typeName.size())) +
                 " (*" + QString::fromLatin1(info.extension) + ")";
  }
  return types;
}

zlv::OutputFormat FormatOfFileType(int index) {
  if (index < 0 || index >= static_cast<int>(zlv::kOutputFormats.size()))
    return zlv::kOutputFormats.front().format;
  return zlv::kOutputFormats[static_cast<std::size_t>(index)].format;
}

int FileTypeOfFormat(zlv::OutputFormat format) {
  for (std::size_t i = 0; i < zlv::kOutputFormats.size(); ++i) {
    if (zlv::kOutputFormats[i].format == format) return static_cast<int>(i);
  }
  return 0;
}

std::filesystem::path LocalPath(const QString& path) {
  // QFile::encodeName turns the path into bytes in the local 8-bit file name encoding before the
  // std::filesystem path is built.
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace Unizelvino
