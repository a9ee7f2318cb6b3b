#include "tovigui/conditions.h"

#include <stdexcept>

namespace tovigui {
namespace {

QStringList Names(const QString& expr) {
  QStringList names;
  for (const QString& part : expr.split(QStringLiteral("&&"), Qt::SkipEmptyParts)) names << part.trimmed();
  return names;
}

}  // namespace

Conditions::Conditions() {
  for (const QString& name : {kIsRunning, kIsStopped, kIsMapSelected, kRunEnded}) values_[name] = false;
}

void Conditions::Set(const QString& name, bool value) {
  auto it = values_.find(name);
  if (it == values_.end()) throw std::logic_error("conditions: unknown condition " + name.toStdString());
  if (it->second == value) return;
  it->second = value;
  for (const Binding& b : bindings_) b.apply(holds(b.names));
}

bool Conditions::Get(const QString& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) throw std::logic_error("conditions: unknown condition " + name.toStdString());
  return it->second;
}

bool Conditions::Holds(const QString& expr) const { return holds(Names(expr)); }

void Conditions::Bind(const QString& expr, std::function<void(bool)> apply) {
  Binding b{Names(expr), std::move(apply)};
  holds(b.names);  // an unknown name is a mistake of the caller: fail now
  b.apply(holds(b.names));
  bindings_.push_back(std::move(b));
}

bool Conditions::holds(const QStringList& names) const {
  for (const QString& n : names) {
    if (!Get(n)) return false;
  }
  return true;
}

}  // namespace tovigui
