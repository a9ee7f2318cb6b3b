#include "settingsfile/settingsfile.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>
#include <memory>

#include "common/path.h"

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

// One line, its line break already removed, into *table, its key into
// *key; the sentence of a line that can not be read, else null.
const char* ParseLine(std::string_view line, Table* table, std::string* key_out) {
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
  key_out->assign(key);
  table->insert_or_assign(*key_out, std::move(rec));
  return nullptr;
}

// Splits the bytes of the file at path into lines and parses each, noting
// in *lines where each key was read. A line that can not be read is named by
// the file and its number, counted from 1.
errs::Error ReadLines(fs::SequentialFile* file, const std::string& path, Table* table, LineTable* lines) {
  std::string pending;  // the line read so far
  int64_t line = 1;     // the number of the pending line
  std::string key;
  auto parse = [&]() -> errs::Error {
    if (const char* what = ParseLine(pending, table, &key)) return errs::InvalidData(path, line, what);
    (*lines)[key] = line;
    return errs::Error();
  };
  char buf[16 * 1024];
  for (;;) {
    size_t n = 0;
    if (errs::Error err = file->Read(buf, sizeof buf, &n)) return err;
    if (n == 0) break;
    std::string_view chunk(buf, n);
    for (size_t nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n')) {
      pending.append(chunk.substr(0, nl));
      chunk.remove_prefix(nl + 1);
      if (!pending.empty() && pending.back() == '\r') pending.pop_back();
      if (errs::Error err = parse()) return err;
      pending.clear();
      line++;
    }
    pending.append(chunk);
    // One more byte than the limit may be the CR of a CR LF still to come.
    if (pending.size() > kMaxLineBytes + 1) return errs::InvalidData(path, line, kLineTooLong);
  }
  // The last line needs no line break.
  if (pending.empty()) return errs::Error();
  return parse();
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

errs::Error WriteAll(fs::WritableFile* file, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    size_t n = 0;
    if (errs::Error err = file->Append(data, &n)) return err;
    // A write that takes nothing and reports nothing would repeat forever.
    if (n == 0) return errs::PathError("write", path, EIO);
    data.remove_prefix(n);
  }
  return errs::Error();
}

// Writes data to a new file beside path, syncs it and renames it over path.
errs::Error ReplaceFile(fs::FileSystem* fs, const std::string& path, std::string_view data) {
  // One process saves at a time (the settings are not shared between
  // threads), so the process ID keeps two programs' saves apart.
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  std::unique_ptr<fs::WritableFile> file;
  if (errs::Error err = fs->NewWritableFile(tmp, &file)) return err;
  errs::Error err = WriteAll(file.get(), tmp, data);
  if (!err) err = file->Sync();
  errs::Error close_err = file->Close();
  if (!err) err = close_err;
  if (!err) err = fs->Rename(tmp, path);
  if (err) {
    fs->Remove(tmp);
    return err;
  }
  // Make the rename itself durable; a folder that can not be synced costs
  // only that guarantee.
  fs->SyncFolder(DirOf(path));
  return errs::Error();
}

bool ValidKey(std::string_view key) {
  return !key.empty() && key.find_first_of("|=\r\n") == std::string_view::npos;
}

}  // namespace

SettingsFile::SettingsFile(fs::FileSystem* fs, std::string_view org, std::string_view product,
                           std::string_view file)
    : fs_(fs), org_(org), product_(product), file_(file) {}

SettingsFile SettingsFile::AtPath(fs::FileSystem* fs, std::string path) {
  SettingsFile s(fs);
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
  fs::FileInfo info;
  if (fs_->Stat(path, &info)) return errs::Error();
  std::unique_ptr<fs::SequentialFile> file;
  if (errs::Error err = fs_->NewSequentialFile(path, &file)) return err;
  Table loaded;
  LineTable lines;
  if (errs::Error err = ReadLines(file.get(), path, &loaded, &lines)) return err;
  for (auto& [key, rec] : loaded) records_.insert_or_assign(key, std::move(rec));
  for (auto& [key, line] : lines) lines_.insert_or_assign(key, line);
  return errs::Error();
}

errs::Error SettingsFile::Put(std::string_view key, std::string_view value) {
  if (!ValidKey(key)) return ErrInvalidKey;
  if (value.find_first_of("\r\n") != std::string_view::npos) return ErrInvalidValue;
  records_.insert_or_assign(std::string(key), Record{std::string(value), std::nullopt});
  lines_.erase(std::string(key));
  return errs::Error();
}

errs::Error SettingsFile::Save() const {
  std::string path;
  if (errs::Error err = Location(&path)) return err;
  if (errs::Error err = fs_->CreatePrivateFolders(DirOf(path))) return err;
  return ReplaceFile(fs_, path, FormatRecords(records_));
}

const Record* SettingsFile::Find(std::string_view key) const {
  auto it = records_.find(key);
  return it == records_.end() ? nullptr : &it->second;
}

int64_t SettingsFile::LineOf(std::string_view key) const {
  auto it = lines_.find(key);
  return it == lines_.end() ? 0 : it->second;
}

namespace {

// Counted past the limit a value saturates; the count stops growing there,
// so any number of digits is safe.
constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;

// text read as a sign and decimal digits, saturated at kCap either way;
// false when it is not such a number (empty, letters, blanks inside).
bool ParseInt(std::string_view text, int64_t* value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    if (v < kCap) v = v * 10 + (c - '0');
  }
  if (v > kCap) v = kCap;
  *value = negative ? -v : v;
  return true;
}

}  // namespace

int32_t GetInt(std::string_view key, const SettingsFile& settings) {
  const Record* rec = settings.Find(key);
  int64_t v = 0;
  if (rec == nullptr || !ParseInt(rec->value, &v)) return 0;
  return v >= kCap ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(v);
}

errs::Error GetIntInRange(std::string_view key, const SettingsFile& settings, int32_t lo, int32_t hi,
                          int32_t* value) {
  const Record* rec = settings.Find(key);
  if (rec == nullptr || rec->value.empty()) return errs::Error();
  int64_t v = 0;
  if (ParseInt(rec->value, &v) && v >= lo && v <= hi) {
    *value = static_cast<int32_t>(v);
    return errs::Error();
  }
  std::string path;
  if (settings.Location(&path)) path = "settings";
  return errs::InvalidData(path, settings.LineOf(key),
                           errs::Sprintf("%.*s=%s: not a whole number from %d to %d", static_cast<int>(key.size()),
                                         key.data(), rec->value.c_str(), lo, hi));
}

errs::Error ReadRunSettings(const SettingsFile& settings, RunSettings* out) {
  RunSettings read;
  if (errs::Error err = GetIntInRange(keyExecMode, settings, 0, 1, &read.exec_mode)) return err;
  if (errs::Error err = GetIntInRange(keyInterval, settings, 0, kMaxIntervalMinutes, &read.interval)) return err;
  if (errs::Error err = GetIntInRange(keyJournalDays, settings, kMinJournalDays, kMaxJournalDays, &read.journal_days)) {
    return err;
  }
  if (errs::Error err = GetIntInRange(keyMinimumAge, settings, 0, kMaxMinimumAgeSeconds, &read.min_age_seconds)) {
    return err;
  }
  *out = read;
  return errs::Error();
}

}  // namespace settingsfile
