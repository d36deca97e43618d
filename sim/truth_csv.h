// Record lines as the system writes them: values passed through DecodeEntities, each quoted
// (a double quote inside doubled), joined by commas, CP932, CR LF.
#pragma once

#include <string>
#include <string_view>

#include "sim/reference_reader.h"

namespace zlv::sim {

std::string DecodeEntities(std::string_view text);
std::string CsvHeaderLine();                    // with CR LF
std::string CsvRecordLine(const Columns& row);  // with CR LF

}  // namespace zlv::sim
