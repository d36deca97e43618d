// The character references a value keeps after the fixed replacements, decoded once for the
// UTF-8 formats; those of controls, surrogates, non-characters, code points past U+10FFFF and
// unknown names stay.
#include "common/character_references.h"

#include <gtest/gtest.h>

namespace zlv {
namespace {

TEST(CharacterReferences, DecodedOnceWithTheirExceptions) {
  const std::pair<const char*, const char*> cases[] = {
      {"&lt;重要&gt;", "<重要>"},
      {"&amp;lt;", "&lt;"},  // once: the "&" made here is not read again
      {"&quot;A&quot;", "\"A\""},
      {"&#127881;&#x1F389;&#X1f389;", "🎉🎉🎉"},
      {"&#61;1+1", "=1+1"},
      {"&hearts;&#x2661;&eacute;&Eacute;", "♥♡éÉ"},
      {"&NotEqualTilde;", "\u2242\u0338"},  // a name for two code points
      {"&#12316;&#160;&#x2212;", "～ －"},  // as CP932 gives them back
      {"&#0000000065;", "A"},
      // Left as they are.
      {"&#10;&#0;&#31;&#127;&#x9F;&Tab;&NewLine;", "&#10;&#0;&#31;&#127;&#x9F;&Tab;&NewLine;"},
      {"&#xD800;&#xDFFF;&#xFFFE;&#x1FFFF;&#xFDD0;", "&#xD800;&#xDFFF;&#xFFFE;&#x1FFFF;&#xFDD0;"},
      {"&#x110000;&#99999999999999999999;", "&#x110000;&#99999999999999999999;"},
      {"&foo;&lt &#65 &#x;&#;&;", "&foo;&lt &#65 &#x;&#;&;"},
      {"&LT;", "<"},
      {"a & b && c;", "a & b && c;"},
      {"&&lt;", "&<"},
  };
  for (const auto& [text, decoded] : cases)
    EXPECT_EQ(DecodeCharacterReferences(text), decoded) << text;
}

}  // namespace
}  // namespace zlv
