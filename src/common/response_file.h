// Reading a response file back the way the parsers expect it: as a list of lines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zlv {

// Loads file as lines, breaking at CR LF, LF or a lone CR; a final line break adds no empty
// line. NUL bytes are dropped. Returns false (and leaves lines empty) when the file does not exist
// or cannot be read.
bool LoadLines(const std::filesystem::path& file, std::vector<std::string>& lines);

// Where a body is written while it arrives (file + ".part"); it replaces the file only when
// the transfer ended well.
std::filesystem::path PartFileOf(const std::filesystem::path& file);

// Removes the file if it exists, so that a failed request is never answered by an older file,
// and the body of a transfer that never finished (file + ".part"), which a killed process
// leaves behind.
void RemoveResponseFile(const std::filesystem::path& file);

}  // namespace zlv
