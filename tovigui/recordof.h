// The fields of a struct by name, as a Record.
#ifndef TOVI_TOVIGUI_RECORDOF_H_
#define TOVI_TOVIGUI_RECORDOF_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <QString>
#include <QVariant>

#include "tovigui/record.h"

namespace tovigui {

// The fields of a struct R by name: each name leads to a text or number
// member. A name the table lacks is a programming error and throws.
template <class R>
class RecordOf : public Record {
 public:
  using Member = std::variant<QString R::*, int32_t R::*>;

  RecordOf(R* record, std::vector<std::pair<std::string_view, Member>> members)
      : record_(record), members_(std::move(members)) {}

  QVariant get(std::string_view field) const override {
    return std::visit([this](auto m) { return QVariant::fromValue(record_->*m); }, member(field));
  }

  void set(std::string_view field, const QVariant& value) override {
    const Member& m = member(field);
    if (auto text = std::get_if<QString R::*>(&m)) {
      record_->**text = value.toString();
    } else {
      record_->*std::get<int32_t R::*>(m) = value.toInt();
    }
  }

 private:
  const Member& member(std::string_view field) const {
    for (const auto& [name, m] : members_) {
      if (name == field) return m;
    }
    throw std::logic_error("record has no field " + std::string(field));
  }

  R* record_;
  std::vector<std::pair<std::string_view, Member>> members_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_RECORDOF_H_
