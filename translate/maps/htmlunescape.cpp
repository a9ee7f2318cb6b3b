#include "translate/maps/htmlunescape.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace translate {

namespace {

struct HtmlEntity {
  std::string_view name;   // with its semicolon, or a legacy name without
  std::string_view value;  // UTF-8
};

#include "translate/maps/htmlentities.inc"

// What numeric references of 0x80..0x9F stand for: the windows-1252 reading
// of that byte (the five bytes it leaves undefined stay themselves).
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;
constexpr uint32_t kBeyondUnicode = 0x110000;

const HtmlEntity* Lookup(std::string_view name) {
  const HtmlEntity* end = std::end(kHtmlEntities);
  const HtmlEntity* it = std::lower_bound(
      std::begin(kHtmlEntities), end, name,
      [](const HtmlEntity& e, std::string_view n) { return e.name < n; });
  return it != end && it->name == name ? it : nullptr;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ref starts with "&#". Appends the decoded character and gives the bytes
// consumed, or 0 when no digit follows.
size_t DecodeNumeric(std::string_view ref, std::string* out) {
  size_t i = 2;
  bool hex = i < ref.size() && (ref[i] == 'x' || ref[i] == 'X');
  if (hex) i++;
  size_t digits_start = i;
  uint32_t value = 0;
  for (int d; i < ref.size() && (d = DigitValue(ref[i], hex)) >= 0; i++) {
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    if (value >= kBeyondUnicode) value = kBeyondUnicode;  // saturate: all such are invalid
  }
  if (i == digits_start) return 0;
  if (i < ref.size() && ref[i] == ';') i++;
  char32_t c = value;
  if (value >= 0x80 && value <= 0x9F) {
    c = kWindows1252[value - 0x80];
  } else if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value >= kBeyondUnicode) {
    c = kReplacement;
  }
  AppendUtf8(c, out);
  return i;
}

// ref starts with "&" and not "&#". Appends the decoded text and gives the
// bytes consumed, or 0 when no name matches.
size_t DecodeNamed(std::string_view ref, std::string* out) {
  size_t i = 1;
  while (i < ref.size() && IsNameChar(ref[i])) i++;
  if (i < ref.size() && ref[i] == ';') i++;
  std::string_view name = ref.substr(1, i - 1);
  if (name.empty()) return 0;
  if (const HtmlEntity* e = Lookup(name)) {
    out->append(e->value);
    return i;
  }
  // The longest legacy name, one that needs no semicolon, prefixing the text.
  size_t max_len = std::min<size_t>(name.size() - 1, kLongestEntityWithoutSemicolon);
  for (size_t len = max_len; len > 1; len--) {
    if (const HtmlEntity* e = Lookup(name.substr(0, len))) {
      out->append(e->value);
      return 1 + len;
    }
  }
  return 0;
}

}  // namespace

std::string HtmlUnescape(std::string_view s) {
  size_t amp = s.find('&');
  if (amp == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t done = 0;
  while (amp != std::string_view::npos) {
    out.append(s.substr(done, amp - done));
    std::string_view ref = s.substr(amp);
    size_t used = ref.size() > 1 && ref[1] == '#' ? DecodeNumeric(ref, &out) : DecodeNamed(ref, &out);
    if (used == 0) {
      out.push_back('&');
      used = 1;
    }
    done = amp + used;
    amp = s.find('&', done);
  }
  out.append(s.substr(done));
  return out;
}

}  // namespace translate
