// The conditions that enable the main window's commands and widgets.
//
// A command is enabled when every condition of its set holds; the empty set
// always holds. A binding is evaluated again whenever a condition changes.
#ifndef TOVI_TOVIGUI_CONDITIONS_H_
#define TOVI_TOVIGUI_CONDITIONS_H_

#include <functional>
#include <vector>

#include <QFlags>

namespace tovigui {

enum class Condition : unsigned {
  kIsRunning = 1u << 0,       // a run is in progress
  kIsStopped = 1u << 1,       // no run is in progress
  kIsMapSelected = 1u << 2,   // a translation is selected
  // The last run has ended: its end has reached the window. After "Stop" the
  // window is stopped at once, but no new run starts before this.
  kRunEnded = 1u << 3,
};
Q_DECLARE_FLAGS(ConditionSet, Condition)
Q_DECLARE_OPERATORS_FOR_FLAGS(ConditionSet)

class Conditions {
 public:
  // Every condition starts unsatisfied.
  Conditions() = default;

  void set(Condition condition, bool value);
  // Whether every condition of the set holds.
  bool holds(ConditionSet set) const { return (values_ & set) == set; }
  // Calls apply with the value of the set now and after every change.
  void bind(ConditionSet set, std::function<void(bool)> apply);

 private:
  struct Binding {
    ConditionSet set;
    std::function<void(bool)> apply;
  };

  ConditionSet values_;
  std::vector<Binding> bindings_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_CONDITIONS_H_
