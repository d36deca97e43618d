// Character references left in a value decoded once, for the formats that carry the page's own
// text in UTF-8. Decoded: the named references of HTML and numeric ones (&#N; and &#xH;), each
// with its ";". Left as they are: references to control characters (U+0000-U+001F,
// U+007F-U+009F, the named &Tab; and &NewLine; among them), surrogates, non-characters, code
// points past U+10FFFF, unknown names. A character code page 932 holds only through Windows'
// mapping comes out as code page 932 gives it back, as it does from the page's own text.
#pragma once

#include <string>
#include <string_view>

namespace zlv {

std::string DecodeCharacterReferences(std::string_view utf8);

}  // namespace zlv
