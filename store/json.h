// The JSON text of stored values.
//
// nlohmann-json parses and holds values; writing is done here because the
// store's text differs from its dump(): members stay in the record's field
// order (ordered_json) or sorted by name (json), the characters <, > and &
// (and U+2028, U+2029) inside strings are written as \u003c, \u003e, \u0026
// (\u2028, \u2029), invalid UTF-8 becomes U+FFFD, and floating-point numbers
// take their shortest form, in exponent form when the decimal exponent is
// below -4 or at least 6 (1e+06, 1e-05, 123456, 0.0001).
#ifndef TOVI_STORE_JSON_H_
#define TOVI_STORE_JSON_H_

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/errs.h"

namespace store {

// Compact text of a value.
std::string MarshalJSON(const nlohmann::ordered_json& value);
std::string MarshalJSON(const nlohmann::json& value);

// Appends the JSON string literal of text (quotes included) to out.
void AppendJSONString(std::string* out, std::string_view text);

// The shortest text of a 64-bit float in the form described above.
std::string FormatFloat(double value);

// Parses text; a syntax error comes back as an error value, never thrown.
errs::Error ParseJSON(std::string_view text, nlohmann::json* out);

// The member of an object for a field name: an exact match first, otherwise
// one that ignores ASCII letter case. Null when obj is not an object or has
// no such member.
const nlohmann::json* FindMember(const nlohmann::json& obj, std::string_view name);

// An integer field's value: a number that is not whole or does not fit the
// field is a decoding error (type_error), never a silent or undefined
// conversion. Other kinds convert as the library does (true gives 1).
template <class T>
T ReadInteger(const nlohmann::json& m) {
  if (m.is_number_unsigned()) {
    uint64_t v = m.get<uint64_t>();
    if (std::in_range<T>(v)) return static_cast<T>(v);
  } else if (m.is_number_integer()) {
    int64_t v = m.get<int64_t>();
    if (std::in_range<T>(v)) return static_cast<T>(v);
  } else if (m.is_number_float()) {
    // [min, 2^digits) holds exactly the doubles that convert without overflow.
    double v = m.get<double>();
    if (std::trunc(v) == v && v >= static_cast<double>(std::numeric_limits<T>::min()) &&
        v < std::ldexp(1.0, std::numeric_limits<T>::digits)) {
      return static_cast<T>(v);
    }
  } else {
    return m.get<T>();
  }
  throw nlohmann::json::type_error::create(
      302, "number " + m.dump() + " does not fit a " + std::to_string(sizeof(T) * 8) + "-bit integer field", &m);
}

// Decoding helpers for a record's from_json: a missing member or a null
// leaves a scalar field as it was; null empties a list. An enum is stored
// as its number and takes any number that fits, kept as read even when no
// enumerator has it. A value of the wrong type throws
// nlohmann::json::type_error, which Store::Get and the other readers turn
// into an error value.
template <class T>
void ReadField(const nlohmann::json& obj, std::string_view name, T* field) {
  const nlohmann::json* m = FindMember(obj, name);
  if (m == nullptr || m->is_null()) return;
  if constexpr (std::is_enum_v<T>) {
    *field = static_cast<T>(ReadInteger<std::underlying_type_t<T>>(*m));
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    *field = ReadInteger<T>(*m);
  } else {
    m->get_to(*field);
  }
}
template <class T>
void ReadField(const nlohmann::json& obj, std::string_view name, std::vector<T>* field) {
  const nlohmann::json* m = FindMember(obj, name);
  if (m == nullptr) return;
  field->clear();
  if (m->is_null()) return;
  if (!m->is_array()) throw nlohmann::json::type_error::create(302, "type must be array, but is " + std::string(m->type_name()), m);
  for (const auto& item : *m) {
    T v{};
    item.get_to(v);
    field->push_back(std::move(v));
  }
}

// Decodes text into a record through its from_json, as the store's readers
// do; any parse or type error becomes an error value.
template <class T>
errs::Error UnmarshalJSON(std::string_view text, T* dest) {
  nlohmann::json j;
  if (errs::Error err = ParseJSON(text, &j)) return err;
  try {
    j.get_to(*dest);  // the record's from_json, found by argument-dependent lookup
  } catch (const std::exception& e) {
    return errs::Error(errs::Kind::kInvalidData, std::string("json: ") + e.what());
  }
  return errs::Error();
}

// Encodes a record through its to_json(ordered_json&, const T&).
template <class T>
std::string MarshalRecord(const T& value) {
  nlohmann::ordered_json j;
  to_json(j, value);
  return MarshalJSON(j);
}
// JSON values are written as they are.
inline std::string MarshalRecord(const nlohmann::ordered_json& value) { return MarshalJSON(value); }
inline std::string MarshalRecord(const nlohmann::json& value) { return MarshalJSON(value); }

// The text of a value, or an error when it holds something JSON cannot
// express (NaN, an infinity, binary data). MarshalJSON writes those as null.
errs::Error EncodeJSON(const nlohmann::ordered_json& value, std::string* out);
errs::Error EncodeJSON(const nlohmann::json& value, std::string* out);

// MarshalRecord with the encoder's failures as an error value.
template <class T>
errs::Error EncodeRecord(const T& value, std::string* out) {
  try {
    if constexpr (std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>) {
      return EncodeJSON(value, out);
    } else {
      nlohmann::ordered_json j = value;  // the record's to_json, or nlohmann's own for plain values
      return EncodeJSON(j, out);
    }
  } catch (const std::exception& e) {
    return errs::Error::New(std::string("json: ") + e.what());
  }
}

// JSON destinations take the parsed value as it is.
errs::Error UnmarshalJSON(std::string_view text, nlohmann::json* dest);
errs::Error UnmarshalJSON(std::string_view text, nlohmann::ordered_json* dest);

}  // namespace store

#endif  // TOVI_STORE_JSON_H_
