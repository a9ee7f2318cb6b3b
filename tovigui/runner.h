// One run of the desktop program on a worker thread of its own.
//
// The run's thread never waits for the user-interface thread: each record is
// queued as its log text and the run goes on. The first record put into an
// empty queue calls wake (on the run's thread), which is to arrange a call
// of Take on the user-interface thread; Take empties the queue in order and
// says whether the run has ended, so no record is lost or reordered and the
// end comes after the last record.
#ifndef TOVI_TOVIGUI_RUNNER_H_
#define TOVI_TOVIGUI_RUNNER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/fs/fs.h"

namespace tovigui {

struct RunParams {
  fs::FileSystem* fs;  // what the run works through
  std::string appDir;
  std::string mapDb;
  std::string mapId;  // empty: every map
  int32_t execMode = 0;
  int32_t interval = 0;
};

class Runner {
 public:
  // Starts the run.
  Runner(RunParams params, std::function<void()> wake);
  // Stops the run and waits for its thread.
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Asks the run to stop and returns once it has taken the request or has
  // ended. A request made before the run's engine has begun its run is
  // handed over when the run reports its first record, or keeps the run
  // from beginning at all.
  void Stop();
  // Waits for the run's thread; the run must have ended or been stopped.
  void Join();

  // Moves the queued record texts, oldest first, to the end of *texts.
  // True once the run has ended and every one of its records was taken.
  bool Take(std::vector<std::string>* texts);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_RUNNER_H_
