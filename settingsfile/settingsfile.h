// The settings of both programs, held in memory and kept in settings.ini in
// the data folder.
//
// File format: one line per record, sorted by key bytes, each ending in
// CR LF: "key=value", or "key|YYYY-MM-DD=value" for a record with a date.
// On reading, LF alone also ends a line, blanks around the key and the value
// are dropped, and a line may be at most 64 KiB long.
#ifndef TOVI_SETTINGSFILE_SETTINGSFILE_H_
#define TOVI_SETTINGSFILE_SETTINGSFILE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "settingsfile/appdata.h"

namespace settingsfile {

// Load's refusals of a line, of kind kInvalidData and named by the file and
// the line: "/home/u/.local/share/brenmor/tovi/settings.ini: line 3: bad line
// format: missing '='". A line without "=" (an empty line included):
inline constexpr char kMissingSeparator[] = "bad line format: missing '='";
// A line longer than kMaxLineBytes:
inline constexpr char kLineTooLong[] = "settings line longer than 64 KiB";
// Put refusals: an empty key, or one holding "|", "=", CR or LF; a value
// holding CR or LF.
extern const errs::Error ErrInvalidKey;
extern const errs::Error ErrInvalidValue;

// Longest line accepted on reading, its line break not counted.
inline constexpr size_t kMaxLineBytes = 64 * 1024;

// A calendar day.
struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

struct Record {
  std::string value;
  std::optional<Date> date = std::nullopt;
  friend bool operator==(const Record&, const Record&) = default;
};

// Records by key; std::string orders keys by their bytes.
using Table = std::map<std::string, Record, std::less<>>;
// The line of the file each key was read from, counted from 1.
using LineTable = std::map<std::string, int64_t, std::less<>>;

// Used by one thread. The file is not locked. Reads and writes through the
// file system it is given, which must outlive it.
class SettingsFile {
 public:
  // Settings kept at the application-data folder joined with org, product
  // and file (see userDataHome).
  SettingsFile(fs::FileSystem* fs, std::string_view org, std::string_view product, std::string_view file);

  // Settings kept at an explicit path.
  static SettingsFile AtPath(fs::FileSystem* fs, std::string path);

  // The file's path; fails only when the application-data folder cannot be
  // had.
  errs::Error Location(std::string* path) const;

  // Reads the file and adds its records to the table, a later line winning
  // over an earlier one of the same key. A file that does not exist, or
  // whose status cannot be read, loads nothing and is no error. On failure
  // the table is left as it was.
  errs::Error Load();

  // Stores value under key with no date, replacing any record of that key.
  // A refused put leaves the table unchanged.
  errs::Error Put(std::string_view key, std::string_view value);

  // Writes every record to the file, creating the folders of the location
  // if needed (as the data folder is made: only the user may enter them).
  // The text goes to a temporary file in the same folder, which is flushed
  // to stable storage and then renamed over the file, so a crash leaves
  // either the old file or the new one.
  errs::Error Save() const;

  // The record of key, or null.
  const Record* Find(std::string_view key) const;
  const Table& Records() const { return records_; }
  // The line of the file key's record was loaded from (the last one when the
  // key repeats), so that a refused value can be found; 0 for a record that
  // was put or never loaded.
  int64_t LineOf(std::string_view key) const;

 private:
  explicit SettingsFile(fs::FileSystem* fs) : fs_(fs) {}

  fs::FileSystem* fs_;
  std::string path_;  // explicit location; empty when made from names
  std::string org_, product_, file_;
  Table records_;
  LineTable lines_;
};

// The value of key read as a signed decimal integer ("+" or "-" and digits),
// saturated to the 32-bit limits; 0 when the key is absent or its value is
// not such a number.
int32_t GetInt(std::string_view key, const SettingsFile& settings);

// The value of key as a signed decimal integer from lo to hi into *value,
// which an absent key or an empty value leaves alone. Any other value fails,
// kInvalidData, naming the file, the line, the key, the value and the range:
// "/home/u/.local/share/brenmor/tovi/settings.ini: line 2: interval=abc: not
// a whole number from 0 to 525600".
errs::Error GetIntInRange(std::string_view key, const SettingsFile& settings, int32_t lo, int32_t hi,
                          int32_t* value);

// The longest interval between the passes of a repeated run, in minutes: a
// year. A value beyond it is a typing error, not a schedule.
inline constexpr int32_t kMaxIntervalMinutes = 525600;

// The run configuration both programs read: "execmode" 0 (one pass) or 1
// (repeated passes), "interval" from 0 to kMaxIntervalMinutes minutes; an
// absent or empty value counts as 0. What each program makes of an interval
// of 0 is its own business.
//
// "journaldays" (1 to 3650, default 30): how long the journal keeps the
// record of an input that is gone. "minage" (0 to 3600 seconds, default 5):
// how long a file must have been left unchanged before it is taken, where
// the system can not tell whether someone still writes it.
inline constexpr int32_t kMinJournalDays = 1;
inline constexpr int32_t kMaxJournalDays = 3650;
inline constexpr int32_t kMaxMinimumAgeSeconds = 3600;

struct RunSettings {
  int32_t exec_mode = 0;
  int32_t interval = 0;
  int32_t journal_days = 30;
  int32_t min_age_seconds = 5;
};

// Reads the run configuration, refusing a value outside its range with
// GetIntInRange's error; *out is left alone on failure.
errs::Error ReadRunSettings(const SettingsFile& settings, RunSettings* out);

}  // namespace settingsfile

#endif  // TOVI_SETTINGSFILE_SETTINGSFILE_H_
