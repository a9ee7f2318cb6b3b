// How a translation is asked to stop: the run hands it a stop check, which
// it asks at its check points, and a translation that takes a stop returns
// errs::Stopped().
#ifndef TOVI_TRANSLATE_IO_STOP_H_
#define TOVI_TRANSLATE_IO_STOP_H_

#include <cstdint>
#include <functional>

#include "common/errs.h"

namespace translate {

// True when a stop request is pending; taking it is the check's business.
// An empty check never stops.
using StopCheck = std::function<bool()>;

// Asks a stop check once every `every` units of work (values, rows), however
// many units each step adds, so that no check point is skipped.
class CheckPoints {
 public:
  CheckPoints(StopCheck check, int64_t every) : check_(std::move(check)), every_(every), next_(every) {}

  // Counts n more units; true when a check point was passed and the check
  // asked for a stop.
  bool Passed(int64_t n = 1) {
    done_ += n;
    if (done_ < next_) return false;
    next_ = (done_ / every_ + 1) * every_;
    return check_ && check_();
  }

 private:
  StopCheck check_;
  int64_t every_;
  int64_t next_;
  int64_t done_ = 0;
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_IO_STOP_H_
