// Decoding of HTML character references (stored maps may hold their
// constants so escaped), as a standard HTML unescaper does
// for text outside attributes: every HTML5 named reference (with the
// semicolon, and the legacy names that may go without it, taking the longest
// such name that prefixes the text), and decimal and hexadecimal numeric
// references. Numeric references of 0, of surrogates or beyond U+10FFFF give
// U+FFFD; those of 0x80..0x9F give the windows-1252 character of that byte.
// Anything that is not a reference is copied unchanged.
#ifndef TOVI_TRANSLATE_MAPS_HTMLUNESCAPE_H_
#define TOVI_TRANSLATE_MAPS_HTMLUNESCAPE_H_

#include <string>
#include <string_view>

namespace translate {

// s with its character references decoded into UTF-8: "&amp;" gives "&",
// "&lt;" "<", "&#39;" an apostrophe, "&notit;" "¬it;".
std::string HtmlUnescape(std::string_view s);

}  // namespace translate

#endif  // TOVI_TRANSLATE_MAPS_HTMLUNESCAPE_H_
