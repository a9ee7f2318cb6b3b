#include "settingsfile/settingsfile.h"

#include "common/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>

namespace settingsfile {

const errs::Error ErrInvalidKey = errs::Error(errs::Kind::kInvalidData, "invalid settings key");
const errs::Error ErrInvalidValue = errs::Error(errs::Kind::kInvalidData, "invalid settings value");

namespace {

constexpr std::string_view kBlanks = " \t\n\v\f\r";

std::string_view Trim(std::string_view s) {
  size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Reads n decimal digits at s[pos], or -1.
int Digits(std::string_view s, size_t pos, size_t n) {
  int v = 0;
  for (size_t i = pos; i < pos + n; i++) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// "YYYY-MM-DD" naming a real calendar day.
std::optional<Date> ParseDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  Date d{Digits(s, 0, 4), Digits(s, 5, 2), Digits(s, 8, 2)};
  if (d.year < 0 || d.month < 1 || d.month > 12) return std::nullopt;
  if (d.day < 1 || d.day > DaysIn(d.year, d.month)) return std::nullopt;
  return d;
}

Date Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// One line, its line break already removed, into *table; the sentence of
// a line that can not be read, else null.
const char* ParseLine(std::string_view line, Table* table) {
  if (line.size() > kMaxLineBytes) return kLineTooLong;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return kMissingSeparator;
  std::string_view head = Trim(line.substr(0, eq));
  Record rec;
  rec.value = Trim(line.substr(eq + 1));
  size_t bar = head.find('|');
  std::string_view key = head.substr(0, bar);
  if (bar != std::string_view::npos) {
    std::string_view date = head.substr(bar + 1);
    date = date.substr(0, date.find('|'));
    // An unreadable date becomes today's rather than failing the load.
    rec.date = ParseDate(date);
    if (!rec.date) rec.date = Today();
  }
  table->insert_or_assign(std::string(key), std::move(rec));
  return nullptr;
}

// Splits the bytes read from fd into lines and parses each. A line that can
// not be read is named by the file and its number, counted from 1.
errs::Error ReadLines(int fd, const std::string& path, Table* table) {
  std::string pending;  // the line read so far
  int64_t line = 1;     // the number of the pending line
  char buf[16 * 1024];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errs::PathError("read", path, errno);
    }
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<size_t>(n));
    for (size_t nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n')) {
      pending.append(chunk.substr(0, nl));
      chunk.remove_prefix(nl + 1);
      if (!pending.empty() && pending.back() == '\r') pending.pop_back();
      if (const char* what = ParseLine(pending, table)) return errs::InvalidData(path, line, what);
      pending.clear();
      line++;
    }
    pending.append(chunk);
    // One more byte than the limit may be the CR of a CR LF still to come.
    if (pending.size() > kMaxLineBytes + 1) return errs::InvalidData(path, line, kLineTooLong);
  }
  // The last line needs no line break.
  if (pending.empty()) return errs::Error();
  if (const char* what = ParseLine(pending, table)) return errs::InvalidData(path, line, what);
  return errs::Error();
}

std::string FormatRecords(const Table& records) {
  std::string out;
  for (const auto& [key, rec] : records) {
    out.append(key);
    if (rec.date) {
      out.append(errs::Sprintf("|%04d-%02d-%02d", rec.date->year, rec.date->month, rec.date->day));
    }
    out.append("=").append(rec.value).append("\r\n");
  }
  return out;
}

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

errs::Error WriteAll(int fd, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errs::PathError("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return errs::Error();
}

// Writes data to a new file beside path, syncs it and renames it over path.
errs::Error ReplaceFile(const std::string& path, std::string_view data) {
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return errs::PathError("open", tmp, errno);
  errs::Error err = WriteAll(fd, tmp, data);
  if (!err && fsync(fd) != 0) err = errs::PathError("sync", tmp, errno);
  if (close(fd) != 0 && !err) err = errs::PathError("close", tmp, errno);
  if (!err && rename(tmp.c_str(), path.c_str()) != 0) err = errs::PathError("rename", path, errno);
  if (err) {
    unlink(tmp.c_str());
    return err;
  }
  // Make the rename itself durable; some file systems refuse to sync a
  // folder, which costs only that guarantee.
  int dir = open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return errs::Error();
}

bool ValidKey(std::string_view key) {
  return !key.empty() && key.find_first_of("|=\r\n") == std::string_view::npos;
}

}  // namespace

SettingsFile::SettingsFile(std::string_view org, std::string_view product, std::string_view file)
    : org_(org), product_(product), file_(file) {}

SettingsFile SettingsFile::AtPath(std::string path) {
  SettingsFile s;
  s.path_ = std::move(path);
  return s;
}

errs::Error SettingsFile::Location(std::string* path) const {
  if (!path_.empty()) {
    *path = path_;
    return errs::Error();
  }
  std::string home;
  if (errs::Error err = userDataHome(&home)) return err;
  *path = paths::JoinPath(paths::JoinPath(paths::JoinPath(home, org_), product_), file_);
  return errs::Error();
}

errs::Error SettingsFile::Load() {
  std::string path;
  if (errs::Error err = Location(&path)) return err;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errs::Error();
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errs::PathError("open", path, errno);
  Table loaded;
  errs::Error err = ReadLines(fd, path, &loaded);
  close(fd);
  if (err) return err;
  for (auto& [key, rec] : loaded) records_.insert_or_assign(key, std::move(rec));
  return errs::Error();
}

errs::Error SettingsFile::Put(std::string_view key, std::string_view value) {
  if (!ValidKey(key)) return ErrInvalidKey;
  if (value.find_first_of("\r\n") != std::string_view::npos) return ErrInvalidValue;
  records_.insert_or_assign(std::string(key), Record{std::string(value), std::nullopt});
  return errs::Error();
}

errs::Error SettingsFile::Save() const {
  std::string path;
  if (errs::Error err = Location(&path)) return err;
  if (errs::Error err = mkdirAll(DirOf(path))) return err;
  return ReplaceFile(path, FormatRecords(records_));
}

const Record* SettingsFile::Find(std::string_view key) const {
  auto it = records_.find(key);
  return it == records_.end() ? nullptr : &it->second;
}

int32_t GetInt(std::string_view key, const SettingsFile& settings) {
  const Record* rec = settings.Find(key);
  if (rec == nullptr) return 0;
  std::string_view s = rec->value;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  // Counted past the limit the value saturates; the count stops growing
  // there so any number of digits is safe.
  constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    if (v < kCap) v = v * 10 + (c - '0');
  }
  if (v > kCap) v = kCap;
  if (negative) return static_cast<int32_t>(-v);
  return v >= kCap ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(v);
}

}  // namespace settingsfile
