// At start-up: a program folder's database that SQLite cannot use (cut short, overwritten,
// emptied) would fail every start with the same error. The user is asked whether to set it
// aside under a dated name and start from the installed database, keeping the output history
// rows that can still be read.
#pragma once

#include <filesystem>

#include "app/user_prompts.h"

class QWidget;

namespace Unizelvino {

enum class DatabaseRecoveryOffer {
  kSound,      // nothing to do (or nothing the window can do: the usual errors follow)
  kRecovered,  // the database was replaced; connections to the old file must be reopened
  kDeclined,   // broken and left as it is (declined, or the recovery failed and said why)
};

// The caller holds the program folder's lock.
DatabaseRecoveryOffer OfferDatabaseRecovery(QWidget* parent, UserPrompts& prompts,
                                            const std::filesystem::path& database,
                                            const std::filesystem::path& installedDatabase);

}  // namespace Unizelvino
