// The processed-file record: its log text, its output-name macros, and the
// console listener that writes it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "common/errs.h"
#include "common/text.h"
#include "translate/engine/logrecord.h"

namespace translate {

std::string LogRecord::MacroOutput(std::string_view pattern) const {
  return MacroOutputAt(pattern, datetime::Now());
}

std::string LogRecord::MacroOutputAt(std::string_view pattern, datetime::TimePoint instant) const {
  const datetime::Formatter f(instant);
  const std::tm& t = f.Local();
  std::string out(pattern);
  text::ReplaceAll(&out, "$DateTime",
                   errs::Sprintf("%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                 f.Hour12(), t.tm_min, t.tm_sec));
  text::ReplaceAll(&out, "$Nanosec", std::to_string(f.Nanos()));
  text::ReplaceAll(&out, "$Date", errs::Sprintf("%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));

  // The extension runs from the last dot of the base name to its end and is
  // removed wherever it occurs, so order.edi.edi gives order.
  std::string stem = Input;
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = stem.substr(dot);
    text::ReplaceAll(&stem, ext, "");
  }
  text::ReplaceAll(&out, "$Input", stem);
  return out;
}

namespace {

// Control characters from data or file names are shown escaped, so that no
// text inside a record can end its line or forge another one.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) {
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += errs::Sprintf("\\x%02x", u);
    }
  }
  return out;
}

}  // namespace

std::string LogRecord::String() const {
  if (Status == InfoLine) return Escaped(Message) + "\r\n";
  if (Status == ErrorLine) {
    if (MapName.empty()) return Escaped(Message) + "\r\n";
    std::string line = "Map " + Escaped(MapName) + " --> ";
    if (!Input.empty()) line += "Input: [" + Escaped(Input) + "] ";
    return line + Escaped(Message) + "\r\n";
  }
  return "Map " + Escaped(MapName) + " --> Input: [" + Escaped(Input) + "] Output: [" + Escaped(Output) +
         "]\r\nDuration (" + Escaped(Duration) + ").\r\n";
}

std::string StartText(datetime::TimePoint instant) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const datetime::Formatter f(instant);
  const std::tm& t = f.Local();
  return errs::Sprintf("%s %d, %d:%02d%s", kMonths[t.tm_mon], t.tm_mday, f.Hour12(), t.tm_min,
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
  const std::string line = LogEntry(text, datetime::FormatterNow().Local());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The record's text on one line: each CR LF becomes a space, so a
// translated file's two lines join and end with a space.
static std::string OneLine(const LogRecord& p) {
  std::string line = p.String();
  text::ReplaceAll(&line, "\r\n", " ");
  return line;
}

std::string ConsoleListener::Line(const LogRecord& p, const struct tm& local) { return LogEntry(OneLine(p), local); }

void ConsoleListener::Update(LogRecord p) { WriteLogEntry(OneLine(p)); }

}  // namespace translate
