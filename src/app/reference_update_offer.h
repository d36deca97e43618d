// At start-up: when the database installed with the program carries a newer data version than
// the user's copy in the program folder, the user is offered the update of the reference data
// (the output history stays). A version the user declined is kept in db/zlv.ini,
// [Data] DeclinedVersion, and not offered again.
#pragma once

#include <filesystem>

#include "app/user_prompts.h"

class QWidget;

namespace Unizelvino {

// installedDatabase: zlv::InstalledDatabaseToCompare's answer; empty offers nothing. The caller
// holds the program folder's lock.
void OfferReferenceUpdate(QWidget* parent, UserPrompts& prompts,
                          const std::filesystem::path& programFolder,
                          const std::filesystem::path& installedDatabase);

}  // namespace Unizelvino
