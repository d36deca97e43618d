// The [Network] keys a fresh settings file is given, so that the user finds every key there,
// each with a line saying what it is for, instead of having to know their names.
#pragma once

#include <filesystem>

namespace zlv {

// Adds to db/zlv.ini under programFolder each [Network] key it does not hold yet, empty or at
// its default, after a one-line Japanese comment in code page 932. A file holding every key is
// left untouched. False when the file cannot be written or is refused.
bool AddMissingNetworkKeys(const std::filesystem::path& programFolder);

}  // namespace zlv
