// Moving a store's contents in and out as text: JSON export and import,
// and import of a CSV table.
#include <charconv>
#include <cmath>
#include <iterator>

#include "store/csv.h"
#include "store/store.h"
#include "store/store_internal.h"

namespace store {
namespace {

// Deeper documents are refused before they reach the recursive writer.
constexpr int kMaxImportDepth = 1000;

// Writes one member with no separator or newline: a space, the quoted key, " : ", then the value's
// stored bytes unchanged.
void WriteEntry(std::ostream& w, std::string_view key, const std::string& value) {
  w << " \"" << key << "\" : " << value;
}

// Only badbit counts as a failure, because reaching the end of the stream is the normal way this
// read stops.
errs::Error ReadAll(std::istream& r, std::string* out) {
  out->assign(std::istreambuf_iterator<char>(r), std::istreambuf_iterator<char>());
  if (r.bad()) return errs::Error::New("kvo: read error");
  return errs::Error();
}

// Returns the deepest bracket nesting and skips characters inside strings; for example,
// {"a":[1,"]"]} gives 2, because the ] inside the string is ignored.
int NestingDepth(std::string_view text) {
  int depth = 0, max_depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote does not end the string.
      if (c == '\\') i++;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      max_depth = std::max(max_depth, ++depth);
    } else if (c == ']' || c == '}') {
      depth--;
    }
  }
  return max_depth;
}

// Generic values hold every number as a 64-bit float.
void NumbersToFloat(nlohmann::json* v) {
  if (v->is_number()) {
    *v = v->get<double>();
  } else if (v->is_structured()) {
    // Recurses into arrays and objects; strings, booleans and null are left alone. ImportJSON
    // checks the depth first, which bounds this recursion.
    for (auto& item : *v) NumbersToFloat(&item);
  }
}

// A CSV value that reads as a finite 64-bit float.
bool ParseNumber(std::string_view s, double* out) {
  // Drops one leading '+', which from_chars rejects, unless another sign follows; so "+5" reads as
  // 5, while "+-5", "++5" and "+" alone fail.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out, std::chars_format::general);
  // The whole text must be consumed, and out-of-range or non-finite results such as "NaN" or "inf"
  // fail; those cells are then treated as text.
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(*out);
}

}  // namespace

// Holds mu for the whole walk and writes entries in the keydir's iteration order. Returning false
// from the callback stops the walk at the first read error, and the partial output is left without
// a closing brace.
errs::Error Store::ExportJSON(std::ostream& w) {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  w << "{\n";
  std::string value;
  bool first = true;
  errs::Error err;
  keydir_->keys.ForEach([&](std::string_view key, const keydirEntry& entry) {
    // The separator goes before every entry but the first, so there is no trailing comma; an empty
    // store gives "{\n\n}\n".
    if (!first) w << ",\n";
    first = false;
    err = readValue(key, entry, &value);
    if (!err) WriteEntry(w, key, value);
    return !err;
  });
  if (err) return err;
  w << "\n}\n";
  return errs::Error();
}

// Writes the keys in the order given. The first key getRaw cannot read ends the call with that
// error, and the output written so far stays in the stream.
errs::Error Store::exportKeys(std::ostream& w, const std::vector<std::string>& keys) {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  w << "{\n";
  std::string value;
  for (size_t i = 0; i < keys.size(); i++) {
    if (i > 0) w << ",\n";
    if (errs::Error err = getRaw(keys[i], &value)) return err;
    WriteEntry(w, keys[i], value);
  }
  w << "\n}\n";
  return errs::Error();
}

errs::Error Store::ExportKeysJSON(std::ostream& w, const std::string& prefix) {
  // The key list is built before exportKeys takes mu.
  return exportKeys(w, GetKeys(prefix, -1));
}

errs::Error Store::ExportKeyJSON(std::ostream& w, const std::string& key) { return exportKeys(w, {key}); }

// Each check that can fail runs before the lock is taken, so a read error, a document that is too
// deep, a parse error or a non-object document stores nothing.
errs::Error Store::ImportJSON(std::istream& r) {
  if (read_only_) return ErrReadOnly;
  std::string text;
  if (errs::Error err = ReadAll(r, &text)) return err;
  // The depth is checked on the raw text so that very deep input is refused before it is parsed.
  if (NestingDepth(text) > kMaxImportDepth) return errs::Error::New("json: exceeded max depth");
  nlohmann::json doc;
  if (errs::Error err = ParseJSON(text, &doc)) return err;
  if (!doc.is_object()) {
    return errs::Errorf("json: cannot unmarshal %s into an object of values", doc.type_name());
  }
  HeldLock hold;  // one lock for every record of the import
  if (errs::Error err = hold.Acquire(lock_)) return err;
  // Each value has its numbers turned into floats before Put.
  for (auto& [key, value] : doc.items()) {
    NumbersToFloat(&value);
    Put(key, value);  // a failed member does not stop the others
  }
  return errs::Error();
}

// Row 0 names the members, and each later row becomes one object. When a column name repeats, the
// later column's value wins. When a key repeats, the later row replaces the earlier one.
errs::Error Store::ImportCSV(std::istream& r, int key_index) {
  if (read_only_) return ErrReadOnly;
  std::string text;
  if (errs::Error err = ReadAll(r, &text)) return err;
  std::vector<std::vector<std::string>> rows;
  if (errs::Error err = ReadCSV(text, &rows)) return err;
  // Empty input succeeds before key_index is checked.
  if (rows.empty()) return errs::Error();
  const std::vector<std::string>& header = rows[0];
  const size_t ncols = header.size();

  // A column is text as soon as one value in it is not a number.
  std::vector<bool> is_text(ncols, false);
  size_t text_columns = 0;
  double number;
  // The scan stops early once every column is text.
  for (size_t i = 1; i < rows.size() && text_columns < ncols; i++) {
    for (size_t c = 0; c < ncols; c++) {
      const std::string& v = rows[i][c];
      // An empty cell never makes a column text.
      if (!is_text[c] && !v.empty() && !ParseNumber(v, &number)) {
        is_text[c] = true;
        text_columns++;
      }
    }
  }

  // Compares as int64 so that a negative key_index passes; for example, with 2 columns, key_index
  // 2 fails because 2 < 3.
  if (static_cast<int64_t>(ncols) < static_cast<int64_t>(key_index) + 1) return ErrInvalidKeyIndex;
  HeldLock hold;
  if (errs::Error err = hold.Acquire(lock_)) return err;
  for (size_t i = 1; i < rows.size(); i++) {
    const std::vector<std::string>& row = rows[i];
    nlohmann::json record = nlohmann::json::object();
    for (size_t c = 0; c < ncols; c++) {
      if (is_text[c]) {
        record[header[c]] = row[c];
      } else {
        // In a number column, an empty cell stores 0.
        record[header[c]] = ParseNumber(row[c], &number) ? number : 0.0;
      }
    }
    // A negative key_index gives every row the empty key.
    const std::string key = key_index >= 0 ? row[static_cast<size_t>(key_index)] : std::string();
    Put(key, record);  // a failed row does not stop the others
  }
  return errs::Error();
}

}  // namespace store
