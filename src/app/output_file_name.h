// The output file name rules of the start button.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>

#include "output/output_format.h"

namespace Unizelvino {

// "Zelvinoリスト", "_" and the prefecture when one is chosen (areaIndex 1 to 47), ".csv".
QString ProposedFileName(int areaIndex, const QString& areaText);
// The name of what was ticked: "Zelvinoリスト_" and up to three ticked areas joined by "・", then
// "ほか N 件" for the rest, and the format's extension, in at most kMaxProposedNameBytes of
// UTF-8. With every area of the list ticked (listed of them), the name above with the format's
// extension.
QString ProposedFileName(int areaIndex, const QString& areaText, const QStringList& ticked,
                         int listed, zlv::OutputFormat format);
inline constexpr int kMaxProposedNameBytes = 200;
// The chosen path with ".csv" appended unless its extension (from the last dot of the file
// name, dot included) is ".csv" in any letter case.
QString WithCsvExtension(const QString& chosenPath);
// The same rule for the extension of the format (".csv" or ".xlsx").
QString WithExtension(const QString& chosenPath, zlv::OutputFormat format);
// The name with its ".csv" or ".xlsx" extension (any letter case) changed to the format's; a
// name with neither is returned as it is.
QString WithFormatExtension(const QString& name, zlv::OutputFormat format);

// The type the save dialog offers a user who has not chosen one.
inline constexpr zlv::OutputFormat kPreselectedOutputFormat = zlv::OutputFormat::kXlsx;

// The save dialog's file types, in the order of the formats kCsv, kCsvUtf8, kXlsx.
QStringList OutputFileTypes();
zlv::OutputFormat FormatOfFileType(int index);
int FileTypeOfFormat(zlv::OutputFormat format);

// The path in the file system's own encoding.
std::filesystem::path LocalPath(const QString& path);

}  // namespace Unizelvino
