// Field tables: each stored record type lists its JSON members once, and
// both writing and reading walk that list, so a member can not be written
// under one name and read under another, nor written and never read.
//
// The list is a static StoredFields() of the record, a tuple of Field
// entries in the order the members are written:
//
//   struct Task {
//     int32_t TaskType = 0;
//     std::string Param1;
//
//     static constexpr auto StoredFields() {
//       return std::tuple{store::Field{"TaskType", &Task::TaskType},
//                         store::Field{"Param1", &Task::Param1}};
//     }
//   };
//
// and the record's to_json and from_json call WriteFields and ReadFields.
// Data members left out of the list are never stored.
#ifndef TOVI_STORE_FIELDS_H_
#define TOVI_STORE_FIELDS_H_

#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/json.h"

namespace store {

// One JSON member of a record R: its name and the data member that holds it.
template <class R, class M>
struct Field {
  const char* name;
  M R::*member;
};

namespace internal {

template <class M>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};

// The JSON of one field: an enum as its number, a list as an array of its
// items, a record through its to_json, anything else as nlohmann converts it.
template <class M>
nlohmann::ordered_json FieldValue(const M& value) {
  if constexpr (std::is_enum_v<M>) {
    return static_cast<std::underlying_type_t<M>>(value);
  } else if constexpr (IsList<M>::value) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& item : value) items.push_back(FieldValue(item));
    return items;
  } else {
    return nlohmann::ordered_json(value);
  }
}

}  // namespace internal

// Replaces *out with an object holding one member per entry of the
// record's list, in list order. The store writes it compact (MarshalJSON).
template <class R>
void WriteFields(const R& record, nlohmann::ordered_json* out) {
  *out = nlohmann::ordered_json::object();
  auto write = [&](const auto& field) { (*out)[field.name] = internal::FieldValue(record.*field.member); };
  std::apply([&](const auto&... fields) { (write(fields), ...); }, R::StoredFields());
}

// Reads each entry of the record's list with ReadField, in list order:
// names match in any letter case, unknown members are ignored, a missing
// member or a null keeps the field, null empties a list and an enum takes
// the stored number as it is. A value that is not an object changes
// nothing. A member of the wrong type throws nlohmann::json::type_error
// (after the members before it were read), which the store's readers turn
// into an error value.
template <class R>
void ReadFields(const nlohmann::json& obj, R* record) {
  auto read = [&](const auto& field) { ReadField(obj, field.name, &(record->*field.member)); };
  std::apply([&](const auto&... fields) { (read(fields), ...); }, R::StoredFields());
}

}  // namespace store

#endif  // TOVI_STORE_FIELDS_H_
