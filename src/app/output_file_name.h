// The output file name rules of the start button.
#pragma once

#include <QString>
#include <filesystem>

namespace Unizelvino {

// "Zelvinoリスト", "_" and the prefecture when one is chosen (areaIndex 1 to 47), ".csv".
QString ProposedFileName(int areaIndex, const QString& areaText);
// The chosen path with ".csv" appended unless its extension (from the last dot of the file
// name, dot included) is ".csv" in any letter case.
QString WithCsvExtension(const QString& chosenPath);

// The path in the file system's own encoding.
std::filesystem::path LocalPath(const QString& path);

}  // namespace Unizelvino
