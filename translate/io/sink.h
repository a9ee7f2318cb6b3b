// Where a translation's writer puts its output: a buffer the writer builds
// its text in, and that the sink hands on (to a file, to memory) when it is
// offered. The buffer is the only one between a writer and the file, so a
// byte is copied once, when the sink hands it on.
//
//   std::string& out = sink->buf();
//   out.append(...);                                 // a whole row or interchange
//   if (errs::Error err = sink->Push()) return err;  // then offer it
//
// A writer offers only whole units (a CSV row, an interchange), so what a
// failed or stopped translation leaves behind ends with a whole one. The
// first failure sticks: every later Push returns it, so an output that lost
// bytes can never be reported as complete.
#ifndef TOVI_TRANSLATE_IO_SINK_H_
#define TOVI_TRANSLATE_IO_SINK_H_

#include <string>

#include "common/errs.h"

namespace translate {

class Sink {
 public:
  Sink() = default;
  virtual ~Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // The buffer to append to. It may still hold what earlier pushes left in
  // it: a writer appends and never looks back.
  std::string& buf() { return buf_; }
  // Offers what buf() holds. The sink decides whether the bytes move on now
  // (taking them out of buf_) or wait for more.
  virtual errs::Error Push() = 0;

 protected:
  // The one buffer; it lives here, not behind a virtual call, as writers
  // reach for it for every row.
  std::string buf_;
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_IO_SINK_H_
