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
//
// A struct held in a data member can be stored flat among the record's own
// members, through its own list: Within(&Task::Limits, LimitFields())
// gives that list's entries as entries of Task, to be spliced into Task's
// list with std::tuple_cat.
#ifndef TOVI_STORE_FIELDS_H_
#define TOVI_STORE_FIELDS_H_

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/json.h"

namespace store {

// Whether a field is written when it holds its type's zero value (0, false,
// an empty text or list).
enum class Presence : uint8_t {
  kAlways,
  // Left out while zero: a member added to a record this way leaves the
  // records that never set it byte for byte as they were. It reads back as
  // zero only when the reader starts from zero.
  kUnlessZero,
};

// One JSON member of a record R: its name and the data member that holds it.
template <class R, class M>
struct Field {
  const char* name;
  M R::*member;
  Presence presence = Presence::kAlways;

  const M& Of(const R& record) const { return record.*member; }
  M* In(R* record) const { return &(record->*member); }
};
// Spelled out for compilers that do not deduce an aggregate's arguments
// (clang before 17, which builds the fuzz targets).
template <class R, class M>
Field(const char*, M R::*) -> Field<R, M>;
template <class R, class M>
Field(const char*, M R::*, Presence) -> Field<R, M>;

// One JSON member of a record R held in a member of the struct P that R's
// data member part holds.
template <class R, class P, class M>
struct PartField {
  const char* name;
  P R::*part;
  M P::*member;
  Presence presence = Presence::kAlways;

  const M& Of(const R& record) const { return record.*part.*member; }
  M* In(R* record) const { return &(record->*part.*member); }
};
template <class R, class P, class M>
PartField(const char*, P R::*, M P::*, Presence) -> PartField<R, P, M>;

// The entries of P's list (a tuple of Field<P, ...>) as entries of R that
// reach P through part, in the same order.
template <class R, class P, class Table>
constexpr auto Within(P R::*part, const Table& table) {
  return std::apply([part](const auto&... f) { return std::tuple{PartField{f.name, part, f.member, f.presence}...}; },
                    table);
}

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

// Whether value is its type's zero: 0, false, an empty text or list.
// Records (whose zero no one has defined) never are.
template <class M>
bool IsZero(const M& value) {
  if constexpr (std::is_arithmetic_v<M> || std::is_enum_v<M>) {
    return value == M{};
  } else if constexpr (requires { value.empty(); }) {
    return value.empty();
  } else {
    return false;
  }
}

}  // namespace internal

// Replaces *out with an object holding one member per entry of the
// record's list, in list order; a kUnlessZero entry that is zero is left
// out. The store writes it compact (MarshalJSON).
template <class R>
void WriteFields(const R& record, nlohmann::ordered_json* out) {
  *out = nlohmann::ordered_json::object();
  auto write = [&](const auto& field) {
    const auto& value = field.Of(record);
    if (field.presence == Presence::kUnlessZero && internal::IsZero(value)) return;
    (*out)[field.name] = internal::FieldValue(value);
  };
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
  auto read = [&](const auto& field) { ReadField(obj, field.name, field.In(record)); };
  std::apply([&](const auto&... fields) { (read(fields), ...); }, R::StoredFields());
}

}  // namespace store

#endif  // TOVI_STORE_FIELDS_H_
