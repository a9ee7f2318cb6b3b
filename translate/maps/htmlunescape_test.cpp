#include "translate/maps/htmlunescape.h"

#include <gtest/gtest.h>

namespace translate {
namespace {

TEST(HtmlUnescapeTest, Cases) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      // Named references, with and without the semicolon.
      {"AT&amp;T", "AT&T"},
      {"&lt;&gt;&quot;&apos;&#39;", "<>\"''"},
      {"&AMP;", "&"},
      {"&amp", "&"},
      {"&ampx", "&x"},
      {"&Aacute&aacute;", "\xc3\x81\xc3\xa1"},
      {"&AElig;", "\xc3\x86"},    // first in the table
      {"&zwnj;", "\xe2\x80\x8c"},  // last in the table
      {"&NotEqualTilde;", "\xe2\x89\x82\xcc\xb8"},  // two code points
      {"&fjlig;", "fj"},
      // The longest legacy name that prefixes the text.
      {"&notin;", "\xe2\x88\x89"},
      {"&notin", "\xc2\xacin"},
      {"&notit;", "\xc2\xacit;"},
      {"&copy2017", "\xc2\xa9" "2017"},
      // Numeric references.
      {"&#65;&#x41;&#X41;&#0065", "AAAA"},
      {"&#65x", "Ax"},
      {"&#x1F600;", "\xf0\x9f\x98\x80"},
      {"&#0;", "\xef\xbf\xbd"},
      {"&#xD800;", "\xef\xbf\xbd"},
      {"&#x110000;", "\xef\xbf\xbd"},
      {"&#99999999999;", "\xef\xbf\xbd"},
      {"&#128;&#x9F;&#x81;", "\xe2\x82\xac\xc5\xb8\xc2\x81"},
      // Not references: copied unchanged.
      {"", ""},
      {"plain text", "plain text"},
      {"a & b", "a & b"},
      {"&", "&"},
      {"&&amp;", "&&"},
      {"&;", "&;"},
      {"&#", "&#"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&unknown;", "&unknown;"},
      {"&amp;lt;", "&lt;"},  // decoded once, not twice
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlUnescape(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace translate
