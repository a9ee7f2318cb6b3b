// A record's fields, read and written by name: what a dialog's binder
// (binder.h) moves the values of its widgets into.
#ifndef TOVI_TOVIGUI_RECORD_H_
#define TOVI_TOVIGUI_RECORD_H_

#include <string_view>

#include <QVariant>

namespace tovigui {

class Record {
 public:
  virtual ~Record() = default;
  virtual QVariant get(std::string_view field) const = 0;
  virtual void set(std::string_view field, const QVariant& value) = 0;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_RECORD_H_
