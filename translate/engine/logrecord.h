// One line of the processing log (LogRecord), the listener a run reports
// its records to (RunListener), and the console's listener, which writes
// each record as one line on standard error.
#ifndef TOVI_TRANSLATE_ENGINE_LOGRECORD_H_
#define TOVI_TRANSLATE_ENGINE_LOGRECORD_H_

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "datetime/datetime.h"

namespace translate {

enum LogStatus : int32_t {
  FileDone = 0,   // a file was translated
  ErrorLine = 1,  // an error line
  InfoLine = 2,   // an informational line
};

// One line of the processing log.
struct LogRecord {
  int32_t RecordID = 0;
  std::string MapName;
  std::string Input;   // base name of the input file
  std::string Output;  // base name of the output file, set by the translation
  LogStatus Status = FileDone;
  std::string Message;
  std::string Start;     // local start instant, e.g. "Mar 5, 2:07pm"
  std::string Duration;  // Ago of the start instant
  int64_t UnixSec = 0;   // the start instant in seconds since the epoch

  // The output file name for a pattern: the macros "$DateTime", "$Nanosec",
  // "$Date" and "$Input" replaced, in that order, using the current instant
  // taken once in local time.
  std::string MacroOutput(std::string_view pattern) const;
  // The same at a given instant; tests use it.
  std::string MacroOutputAt(std::string_view pattern, datetime::TimePoint instant) const;

  // The record as log text, each line ended by CR LF.
  std::string String() const;
};

// "Mar 5, 2:07pm": the local form of LogRecord::Start.
std::string StartText(datetime::TimePoint instant);

// The listener of a run. Both operations are called on the run's thread.
class RunListener {
 public:
  virtual ~RunListener() = default;
  virtual void Update(LogRecord p) = 0;  // one record
  virtual void UpdateDone() = 0;    // the run has ended
};

// A listener that ignores everything.
class NullListener : public RunListener {
 public:
  void Update(LogRecord) override {}
  void UpdateDone() override {}
};

// A log entry: the local date and time "YYYY/MM/DD HH:MM:SS", a space, the
// text and a line feed.
std::string LogEntry(std::string_view text, const struct tm& local);
// The same at the current local time, written to standard error in one write.
void WriteLogEntry(std::string_view text);

// The console program's listener: one line per record on standard error,
// "YYYY/MM/DD HH:MM:SS text", with every CR LF of the text replaced by one
// space.
class ConsoleListener : public RunListener {
 public:
  void Update(LogRecord p) override;
  void UpdateDone() override {}

  // The log line (with its line feed) for a record at a local time.
  static std::string Line(const LogRecord& p, const struct tm& local);
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_ENGINE_LOGRECORD_H_
