// A check for the field table of a stored record type (store/fields.h),
// for the tests of the parts that own such types.
#ifndef TOVI_TESTING_FIELDS_H_
#define TOVI_TESTING_FIELDS_H_

#include <cctype>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "store/fields.h"
#include "store/json.h"

namespace testfields {

// A value of the field's type that differs from current: strings that
// need escaping, the far end of an integer's range, a number no enumerator
// has, one more item in a list.
template <class M>
M OtherValue(const M& current) {
  if constexpr (std::is_same_v<M, std::string>) {
    return current + "<a&b> \"é\"";
  } else if constexpr (std::is_same_v<M, bool>) {
    return !current;
  } else if constexpr (std::is_enum_v<M>) {
    return static_cast<M>(static_cast<std::underlying_type_t<M>>(current) + 7);
  } else if constexpr (std::is_integral_v<M>) {
    return current == std::numeric_limits<M>::max() ? std::numeric_limits<M>::min() : std::numeric_limits<M>::max();
  } else {
    M list = current;
    list.emplace_back();
    return list;
  }
}

// The JSON text with every member name (nested ones too) spelled by respell.
template <class F>
nlohmann::ordered_json Respelled(const nlohmann::ordered_json& j, F respell) {
  if (j.is_array()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& item : j) out.push_back(Respelled(item, respell));
    return out;
  }
  if (!j.is_object()) return j;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [name, value] : j.items()) out[respell(name)] = Respelled(value, respell);
  return out;
}

inline std::string WithCase(std::string name, int (*to)(int)) {
  for (char& c : name) c = static_cast<char>(to(static_cast<unsigned char>(c)));
  return name;
}

// One field set alone is written under its name and reads back, under that
// name or in another letter case, beside a member the record does not know.
// field is an entry of R's table: a Field, or a PartField of a part's.
template <class R, class F>
void ExpectFieldRoundTrips(const F& field) {
  SCOPED_TRACE(field.name);
  R record{};
  *field.In(&record) = OtherValue(field.Of(record));
  const std::string text = store::MarshalRecord(record);
  EXPECT_NE(text, store::MarshalRecord(R{})) << "the field is not written";
  EXPECT_NE(text.find("\"" + std::string(field.name) + "\":"), std::string::npos) << text;

  const nlohmann::ordered_json written = nlohmann::ordered_json::parse(text);
  const std::vector<nlohmann::ordered_json> spellings = {
      written,
      Respelled(written, [](const std::string& n) { return WithCase(n, ::tolower); }),
      Respelled(written, [](const std::string& n) { return WithCase(n, ::toupper); }),
  };
  for (nlohmann::ordered_json stored : spellings) {
    stored["NoSuchMember"] = {{"x", 1}};
    R back{};
    const errs::Error err = store::UnmarshalJSON(store::MarshalJSON(stored), &back);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(store::MarshalRecord(back), text) << "read from " << stored.dump();
  }
}

// Converts to the type of any data member, to count a record's members.
struct AnyMember {
  template <class T>
  operator T() const;  // never called: used in unevaluated braces only
};

// The number of data members of the aggregate R: the most initialisers its
// braces take.
template <class R, class... Members>
constexpr size_t DataMemberCount() {
  if constexpr (requires { R{Members{}..., AnyMember{}}; }) {
    return DataMemberCount<R, Members..., AnyMember>();
  } else {
    return sizeof...(Members);
  }
}

// How much of one data member of R a table entry stores: all of it, or, for
// an entry of a part's table, one of the part's members.
template <class R, class M>
double ShareOfMember(const store::Field<R, M>&) {
  return 1;
}
template <class R, class P, class M>
double ShareOfMember(const store::PartField<R, P, M>&) {
  return 1.0 / static_cast<double>(DataMemberCount<P>());
}

// Every data member of R is in its table (each member of a part stored
// flat, through the part's table), and every entry round-trips.
template <class R>
void ExpectEveryFieldRoundTrips() {
  const double stored = std::apply([](const auto&... fields) { return (0.0 + ... + ShareOfMember(fields)); },
                                   R::StoredFields());
  EXPECT_NEAR(stored, static_cast<double>(DataMemberCount<R>()), 1e-9)
      << "a data member is missing from StoredFields, so it is never stored";
  std::apply([](const auto&... fields) { (ExpectFieldRoundTrips<R>(fields), ...); }, R::StoredFields());
}

}  // namespace testfields

#endif  // TOVI_TESTING_FIELDS_H_
