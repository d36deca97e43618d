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

// The text without the library's or the system's own words, for a message that has no details
// area: a parenthesised part holding lower-case Latin letters and no Japanese goes (a status such
// as "（HTTP 500）" stays).
QString WithoutLibraryWords(const QString& text);

}  // namespace Unizelvino
