// A failed run told to the user: the cause in Japanese once, with the library's or the system's
// own words (often English) kept apart for the box's details.
#pragma once

#include <QString>

namespace Unizelvino {

struct FailureText {
  QString cause;    // the run's error with the parenthesised words of the library taken out
  QString details;  // those words, one a line; empty when there were none
};

// Splits the run's error (UTF-8): a parenthesised part ("（…）") that holds no Japanese is the
// library's or the system's text, and goes to details.
FailureText SplitFailureText(const QString& error);

}  // namespace Unizelvino
