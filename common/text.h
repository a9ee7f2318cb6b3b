// Text helpers shared by every package.
#ifndef TOVI_COMMON_TEXT_H_
#define TOVI_COMMON_TEXT_H_

#include <string>
#include <string_view>

namespace text {

// Replaces every occurrence of from in *s, left to right; the replacement
// text itself is never scanned again. An empty from changes nothing.
void ReplaceAll(std::string* s, std::string_view from, std::string_view to);

}  // namespace text

#endif  // TOVI_COMMON_TEXT_H_
