/*
 * Writes nlohmann JSON values as compact text and parses text into them. Write walks a value
 * recursively and appends each kind to one output string. Strings go through AppendJSONString,
 * which copies runs of plain bytes at once and escapes quotes, backslashes, control bytes, <, >,
 * &, U+2028, U+2029 and invalid UTF-8. Floats go through FormatFloat. Encode turns a false result
 * from Write (NaN, an infinity, binary) into an error and empties the output, while Marshal keeps
 * the text with null in those places. FindMember looks a member up exactly, then ignoring ASCII
 * case.
 */
#include "store/json.h"

#include <charconv>
#include <cmath>

namespace store {
namespace {

const char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string* out, unsigned code) {
  char buf[6] = {'\\', 'u', kHex[(code >> 12) & 0xf], kHex[(code >> 8) & 0xf], kHex[(code >> 4) & 0xf],
                 kHex[code & 0xf]};
  out->append(buf, sizeof buf);
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there do
// not form one (overlong forms, surrogates and code points past U+10FFFF
// included).
size_t ValidUTF8Length(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = at(i);
  size_t n;
  unsigned char lo = 0x80, hi = 0xbf;
  // Lead bytes 0xc0 and 0xc1 are left out because they could only start overlong two-byte forms.
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    // After 0xe0 a second byte below 0xa0 would be overlong; after 0xed one above 0x9f would
    // encode a surrogate.
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    // After 0xf0 a second byte below 0x90 would be overlong; after 0xf4 one above 0x8f passes
    // U+10FFFF.
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, so only its lead byte is replaced; the
  // continuation bytes then fail one by one as leads.
  if (i + n > s.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; k++) {
    if (at(i + k) < 0x80 || at(i + k) > 0xbf) return 0;
  }
  return n;
}

// Only A to Z are folded; every other byte, including any at or above 0x80, must match exactly.
bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Keeps writing after an unsupported value, so the text stays complete with null in its place;
// unsupported names the last such value met.
template <class Json>
bool Write(const Json& v, std::string* out, const char** unsupported) {
  using T = nlohmann::detail::value_t;
  char buf[32];
  switch (v.type()) {
    case T::null:
    case T::discarded:
      out->append("null");
      return true;
    case T::boolean:
      out->append(v.template get<bool>() ? "true" : "false");
      return true;
    case T::number_integer: {
      // 32 bytes hold any 64-bit integer, which needs at most 20 digits and a sign.
      auto r = std::to_chars(buf, buf + sizeof buf, v.template get<int64_t>());
      out->append(buf, r.ptr);
      return true;
    }
    case T::number_unsigned: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.template get<uint64_t>());
      out->append(buf, r.ptr);
      return true;
    }
    case T::number_float: {
      double d = v.template get<double>();
      if (!std::isfinite(d)) {
        *unsupported = std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf");
        out->append("null");
        return false;
      }
      out->append(FormatFloat(d));
      return true;
    }
    case T::string:
      AppendJSONString(out, v.template get_ref<const std::string&>());
      return true;
    case T::binary:
      *unsupported = "binary";
      out->append("null");
      return false;
    case T::array: {
      bool ok = true;
      out->push_back('[');
      bool first = true;
      for (const auto& item : v) {
        if (!first) out->push_back(',');
        first = false;
        // Write comes before && so that it runs even after an earlier failure.
        ok = Write(item, out, unsupported) && ok;
      }
      out->push_back(']');
      return ok;
    }
    case T::object: {
      bool ok = true;
      out->push_back('{');
      bool first = true;
      // Members come out in the container's own order: insertion order for ordered_json, sorted by
      // key for json.
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out->push_back(',');
        first = false;
        AppendJSONString(out, it.key());
        out->push_back(':');
        ok = Write(it.value(), out, unsupported) && ok;
      }
      out->push_back('}');
      return ok;
    }
  }
  // A type the switch does not list writes nothing and counts as success.
  return true;
}

template <class Json>
errs::Error Encode(const Json& value, std::string* out) {
  out->clear();
  const char* unsupported = nullptr;
  // On failure the partial text is dropped, so out never holds a half-written value.
  if (!Write(value, out, &unsupported)) {
    out->clear();
    return errs::Errorf("json: unsupported value: %s", unsupported);
  }
  return errs::Error();
}

template <class Json>
std::string Marshal(const Json& value) {
  std::string out;
  const char* unsupported = nullptr;
  // The result is ignored: unsupported values stay in the text as null.
  Write(value, &out, &unsupported);
  return out;
}

template <class Json>
errs::Error Parse(std::string_view text, Json* out) {
  try {
    *out = Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    // The assignment runs only after parse returns, so a syntax error leaves *out as it was.
    return errs::Error(errs::Kind::kInvalidData, std::string("json: ") + e.what());
  }
  return errs::Error();
}

}  // namespace

void AppendJSONString(std::string* out, std::string_view text) {
  out->push_back('"');
  // Bytes from start up to i need no escaping and are copied in one append when an escape or the
  // end is reached.
  size_t start = 0;  // first byte not yet copied
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
      i++;
      continue;
    }
    if (c >= 0x80) {
      size_t n = ValidUTF8Length(text, i);
      // U+2028 and U+2029 end lines in some script parsers.
      bool line_sep = n == 3 && c == 0xe2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                      (static_cast<unsigned char>(text[i + 2]) & 0xfe) == 0xa8;
      // Valid multibyte sequences other than the two line separators stay in the pending run.
      if (n != 0 && !line_sep) {
        i += n;
        continue;
      }
      out->append(text.substr(start, i - start));
      if (n == 0) {
        // One replacement per invalid byte, then a step of one byte.
        out->append("\\ufffd");
        i++;
      } else {
        // The third byte 0xa8 gives U+2028 and 0xa9 gives U+2029.
        AppendUnicodeEscape(out, 0x2028 + (static_cast<unsigned char>(text[i + 2]) & 1));
        i += n;
      }
      start = i;
      continue;
    }
    out->append(text.substr(start, i - start));
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default: AppendUnicodeEscape(out, c); break;
    }
    i++;
    start = i;
  }
  out->append(text.substr(start));
  out->push_back('"');
}

std::string FormatFloat(double value) {
  // Zero is handled first because the scientific text would be 0e+00; signbit keeps negative zero
  // as -0.
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // Shortest digits that read back as the same double, as d.ddde±XX.
  char sci[64];
  // Without a precision, to_chars gives the shortest digits that read back exactly, e.g. 123.456
  // gives 1.23456e+02.
  auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  std::string_view s(sci, r.ptr - sci);
  size_t e = s.find('e');
  int exp = 0;
  // A leading + is skipped because from_chars does not accept one.
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp);
  // Exponents below -4 or from 6 on keep the scientific text, so 1000000 stays 1e+06.
  if (exp < -4 || exp >= 6) return std::string(s);

  std::string out;
  size_t pos = 0;
  if (s[0] == '-') {
    out.push_back('-');
    pos = 1;
  }
  std::string digits;
  for (size_t k = pos; k < e; k++) {
    if (s[k] != '.') digits.push_back(s[k]);
  }
  // For 123.456, digits 123456 and exp 2 give point 3 and so 123.456; for 0.00012, digits 12 and
  // exp -4 give point -3 and so 0.00012; for 100000, one digit and point 6 give 1 followed by five
  // zeros.
  int point = exp + 1;  // digits before the decimal point
  int n = static_cast<int>(digits.size());
  if (point <= 0) {
    out.append("0.").append(static_cast<size_t>(-point), '0').append(digits);
  } else if (point >= n) {
    out.append(digits).append(static_cast<size_t>(point - n), '0');
  } else {
    out.append(digits, 0, point).append(".").append(digits, point);
  }
  return out;
}

std::string MarshalJSON(const nlohmann::ordered_json& value) { return Marshal(value); }
std::string MarshalJSON(const nlohmann::json& value) { return Marshal(value); }
errs::Error EncodeJSON(const nlohmann::ordered_json& value, std::string* out) { return Encode(value, out); }
errs::Error EncodeJSON(const nlohmann::json& value, std::string* out) { return Encode(value, out); }

errs::Error ParseJSON(std::string_view text, nlohmann::json* out) { return Parse(text, out); }
errs::Error UnmarshalJSON(std::string_view text, nlohmann::json* dest) { return Parse(text, dest); }
errs::Error UnmarshalJSON(std::string_view text, nlohmann::ordered_json* dest) { return Parse(text, dest); }

const nlohmann::json* FindMember(const nlohmann::json& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  // An exact match wins even when a member that differs only in case comes earlier.
  if (it != obj.end()) return &*it;
  for (auto m = obj.begin(); m != obj.end(); ++m) {
    const std::string& key = m.key();
    // The first member in iteration order that matches ignoring case is returned; for json that
    // order is sorted by key.
    if (EqualFoldASCII(key, name)) return &m.value();
  }
  return nullptr;
}

}  // namespace store
