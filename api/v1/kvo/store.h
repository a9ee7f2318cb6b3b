// The record store: string keys, each with one JSON value, kept in a single
// data file to which records are only ever appended, with an in-memory key
// directory that maps every live key to its latest value in the file.
#ifndef TOVI_KVO_STORE_H_
#define TOVI_KVO_STORE_H_

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/v1/kvo/json.h"
#include "common/errs.h"

namespace kvo {

// Shared errors, compared by identity.
extern const errs::Error ErrBlankKey;         // "kvo: key can not be blank"
extern const errs::Error ErrKeyNotFound;      // "kvo: key not found"
extern const errs::Error ErrInvalidKeyIndex;  // "kvo: key index is greater than number of fields"

// Thresholds of AutoCompact; the program may change them.
extern double AutoCompactRatio;  // 0.12
extern int MinCapKeys;           // 1000

// The clock that decides "today" for expiry: seconds since 1970-01-01 UTC.
// Tests replace it; nullptr restores the system clock.
using UnixClock = int64_t (*)();
void SetClockForTesting(UnixClock clock);
// How many milliseconds loading waits for a record cut short at the end of
// the file to be completed by another writer (50); fuzzing sets 0.
void SetTailWaitForTesting(int milliseconds);
// Today's day number: whole days since 1970-01-01 UTC by that clock.
int32_t Today();

struct gFile;
struct keydir;
struct keydirEntry;

class Store {
 public:
  // Opens (creating when missing) the data file and loads its key directory.
  // When the file cannot be opened, *out stays null and the OS error comes
  // back. When loading fails, the error comes back together with the store.
  static errs::Error New(const std::string& filename, std::unique_ptr<Store>* out);

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  void Close();          // usage exception on a closed store
  errs::Error Flush();   // fsync of the data file

  template <class T>
  errs::Error Put(const std::string& key, const T& value) {
    std::string text;  // a blank key is refused before anything is encoded
    if (errs::Error err = key.empty() ? errs::Error() : EncodeRecord(value, &text)) return err;
    return PutBytes(key, text, 0, false);
  }
  template <class T>
  errs::Error PutForDays(const std::string& key, const T& value, int32_t days) {
    std::string text;
    if (errs::Error err = key.empty() ? errs::Error() : EncodeRecord(value, &text)) return err;
    return PutBytes(key, text, days, true);
  }
  // Stores JSON text that the caller has already encoded.
  errs::Error PutJSON(const std::string& key, const std::string& json_text);

  // Decodes the value into dest; ErrKeyNotFound leaves dest as it was.
  template <class T>
  errs::Error Get(const std::string& key, T* dest) {
    std::string bytes;
    if (errs::Error err = GetBytes(key, &bytes)) return err;
    return UnmarshalJSON(bytes, dest);
  }
  errs::Error GetBytes(const std::string& key, std::string* out);
  std::vector<std::string> GetKeys(const std::string& prefix, int limit);
  // Appends one decoded record per key with the prefix; stops at the first error.
  template <class T>
  errs::Error GetAll(const std::string& prefix, std::vector<T>* dest) {
    return ForEachValue(prefix, [dest](const std::string& bytes) {
      T v{};
      errs::Error err = UnmarshalJSON(bytes, &v);
      if (!err) dest->push_back(std::move(v));
      return err;
    });
  }
  bool Exist(const std::string& key);
  errs::Error Delete(const std::string& key);
  errs::Error DeleteAll(const std::string& part);
  errs::Error Compact();
  errs::Error AutoCompact();

  errs::Error ExportJSON(std::ostream& w);
  errs::Error ExportKeysJSON(std::ostream& w, const std::string& prefix);
  errs::Error ExportKeyJSON(std::ostream& w, const std::string& key);
  errs::Error ImportJSON(std::istream& r);
  errs::Error ImportCSV(std::istream& r, int key_index);

  const std::string& filename() const { return filename_; }

  // Counters of the last load.
  double FillRatio = 1.0;
  int CapKeys = 0;
  int LenKeys = 0;

 private:
  explicit Store(std::string filename);
  errs::Error PutBytes(const std::string& key, const std::string& json_text, int32_t days, bool expires);
  template <class F>
  errs::Error ForEachValue(const std::string& prefix, F&& fn);
  errs::Error ForEachValueImpl(const std::string& prefix, const std::function<errs::Error(const std::string&)>& fn);

  // Internals named as in the format's description; defined in store.cpp.
  errs::Error open();
  errs::Error fill();
  void isReady() const;
  void release();
  errs::Error putRaw(const std::string& key, const std::string& value, int32_t expiry_day);
  errs::Error getRaw(const std::string& key, std::string* out);
  errs::Error exportKeys(std::ostream& w, const std::vector<std::string>& keys);

  std::string filename_;
  std::unique_ptr<gFile> activeFile;
  std::unique_ptr<keydir> keydir_;
  std::mutex mu;
};

template <class F>
errs::Error Store::ForEachValue(const std::string& prefix, F&& fn) {
  return ForEachValueImpl(prefix, std::function<errs::Error(const std::string&)>(std::forward<F>(fn)));
}

}  // namespace kvo

#endif  // TOVI_KVO_STORE_H_
