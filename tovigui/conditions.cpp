#include "tovigui/conditions.h"

#include <utility>

namespace tovigui {

void Conditions::set(Condition condition, bool value) {
  if (values_.testFlag(condition) == value) return;
  values_.setFlag(condition, value);
  for (const Binding& b : bindings_) b.apply(holds(b.set));
}

void Conditions::bind(ConditionSet set, std::function<void(bool)> apply) {
  apply(holds(set));
  bindings_.push_back({set, std::move(apply)});
}

}  // namespace tovigui
