// The processed-file record: its log text, its output-name macros, and the
// console listener that writes it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "common/errs.h"
#include "transp/engine.h"

namespace transp {
namespace {

// Replaces every occurrence of from in *s by to; replaced text is not
// scanned again.
void ReplaceAll(std::string* s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  size_t start = 0;
  size_t pos;
  while ((pos = s->find(from, start)) != std::string::npos) {
    out.append(*s, start, pos - start);
    out.append(to);
    start = pos + from.size();
  }
  if (start == 0) return;  // nothing found
  out.append(*s, start, std::string::npos);
  *s = std::move(out);
}

int Hour12(int hour24) {
  int h = hour24 % 12;
  return h == 0 ? 12 : h;
}

struct tm LocalTime(std::time_t t) {
  struct tm local {};
  localtime_r(&t, &local);
  return local;
}

}  // namespace

std::string Proc::MacroOutput(std::string_view pattern) const {
  return MacroOutputAt(pattern, editime::Now());
}

std::string Proc::MacroOutputAt(std::string_view pattern, editime::TimePoint instant) const {
  const auto secs = std::chrono::floor<std::chrono::seconds>(instant);
  const int64_t nanos = (instant - secs).count();
  const struct tm t = LocalTime(secs.time_since_epoch().count());
  std::string out(pattern);
  ReplaceAll(&out, "$DateTime",
             errs::Sprintf("%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                           Hour12(t.tm_hour), t.tm_min, t.tm_sec));
  ReplaceAll(&out, "$Nanosec", std::to_string(nanos));
  ReplaceAll(&out, "$Date", errs::Sprintf("%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));

  // The extension runs from the last dot of the base name to its end and is
  // removed wherever it occurs, so order.edi.edi gives order.
  std::string stem = Input;
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = stem.substr(dot);
    ReplaceAll(&stem, ext, "");
  }
  ReplaceAll(&out, "$Input", stem);
  return out;
}

std::string Proc::String() const {
  if (Status == ProcError || Status == ProcInfo) return Message + "\r\n";
  return "Map " + MapName + " --> Input: [" + Input + "] Output: [" + Output + "]\r\nDuration (" +
         Duration + ").\r\n";
}

std::string StartText(editime::TimePoint instant) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto secs = std::chrono::floor<std::chrono::seconds>(instant);
  const struct tm t = LocalTime(secs.time_since_epoch().count());
  return errs::Sprintf("%s %d, %d:%02d%s", kMonths[t.tm_mon], t.tm_mday, Hour12(t.tm_hour), t.tm_min,
                       t.tm_hour < 12 ? "am" : "pm");
}

std::string LogEntry(std::string_view text, const struct tm& local) {
  std::string line = errs::Sprintf("%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1,
                                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  line.append(text);
  line.push_back('\n');
  return line;
}

void WriteLogEntry(std::string_view text) {
  // One write per entry, so that entries never interleave.
  const std::string line = LogEntry(text, LocalTime(std::time(nullptr)));
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The record's text on one line: each CR LF becomes a space, so a
// translated file's two lines join and end with a space.
static std::string OneLine(const Proc& p) {
  std::string text = p.String();
  ReplaceAll(&text, "\r\n", " ");
  return text;
}

std::string LogNotify::Line(const Proc& p, const struct tm& local) { return LogEntry(OneLine(p), local); }

void LogNotify::Update(Proc p) { WriteLogEntry(OneLine(p)); }

}  // namespace transp
