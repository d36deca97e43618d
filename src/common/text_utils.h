// The string operations that the page parsers share. All texts are CP932 byte strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Unicommon {

// Removes every match of <[^>]*>; a "<" without a later ">" stays with what follows.
std::string StripTags(std::string_view text);
// Appends the non-empty pieces of text cut at delimiter to list (which is not cleared).
void SplitText(std::string_view text, std::string_view delimiter, std::vector<std::string>& list);
// Sixteen fixed replacements: full-width space, hyphens, "?", brackets and digits.
std::string ToHalfWidth(std::string_view text);
// Decodes \uXXXX escapes one UTF-16 code unit at a time.
std::string DecodeUnicodeEscapes(std::string_view text);
// Half-width characters (ASCII, space, half-width katakana) to their full-width forms.
std::string ToFullWidth(std::string_view text);
// Percent-encodes a UTF-8 byte string for a query ("+" for space, upper-case hex).
std::string UrlEncode(std::string_view utf8);

}  // namespace Unicommon
