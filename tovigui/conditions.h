// Named conditions that enable the main window's commands and widgets.
//
// An enabled-condition is one name or names joined by "&&"
// ("isStopped && isMapSelected"); a binding is re-evaluated whenever a
// condition changes.
#ifndef TOVI_TOVIGUI_CONDITIONS_H_
#define TOVI_TOVIGUI_CONDITIONS_H_

#include <functional>
#include <map>
#include <vector>

#include <QString>
#include <QStringList>

namespace tovigui {

inline const QString kIsRunning = QStringLiteral("isRunning");          // a run is in progress
inline const QString kIsStopped = QStringLiteral("isStopped");          // no run is in progress
inline const QString kIsMapSelected = QStringLiteral("isMapSelected");  // a translation is selected
// The last run has ended: its end has reached the window. After "Stop" the
// window is stopped at once, but no new run starts before this.
inline const QString kRunEnded = QStringLiteral("runEnded");

class Conditions {
 public:
  // Every condition starts unsatisfied.
  Conditions();

  void Set(const QString& name, bool value);
  bool Get(const QString& name) const;
  // Whether every name of the expression holds; an empty expression holds.
  bool Holds(const QString& expr) const;
  // Calls apply with the value of expr now and after every change.
  void Bind(const QString& expr, std::function<void(bool)> apply);

 private:
  struct Binding {
    QStringList names;
    std::function<void(bool)> apply;
  };
  bool holds(const QStringList& names) const;

  std::map<QString, bool> values_;
  std::vector<Binding> bindings_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_CONDITIONS_H_
