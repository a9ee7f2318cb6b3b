// Error values shared by every part of the system.
//
// An operation that can fail returns an Error as its (last) result; an empty
// Error means success. An error has a kind, which callers test
// (`err.Is(errs::Kind::kNotFound)`, `errs::IsStopped(err)`), and a text that
// people read. Each layer that passes an error on adds what it knows in front
// of the text (the file, the line, the segment, the map) instead of replacing
// it, and the kind travels with it:
//
//   errs::Error err = errs::PathError("open", "/srv/in/a.edi", ENOENT);
//   //   kNotFound  "open /srv/in/a.edi: no such file or directory"
//   err = err.Context("map Orders");
//   //   kNotFound  "map Orders: open /srv/in/a.edi: no such file or directory"
//
// Two errors are never compared with each other: a text is for people, and
// the same text may come from two places.
#ifndef TOVI_COMMON_ERRS_H_
#define TOVI_COMMON_ERRS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace errs {

// What went wrong, as far as a caller decides anything by it.
enum class Kind : uint8_t {
  kOk = 0,
  kFailed,          // nothing more specific: the text says it all
  kIOError,         // the operating system refused a file operation
  kNotFound,        // the file, key, map or entry asked for does not exist
  kAlreadyExists,   // a name is taken (an output file, a map name, a map ID)
  kCorruption,      // stored bytes do not read back (a damaged record)
  kInvalidData,     // an input's content is wrong (X12, CSV, settings, JSON)
  kInvalidArgument, // a value given by the user is refused (a folder, a name)
  kBusy,            // another holder has a lock; try later
  kChanged,         // a file changed while it was being read
  kStopped,         // a stop request was taken
  kEndOfInput,      // a reader holds nothing more
  kUnsupported,     // the file system or platform can not do it
};

// The kind's name in lower case ("io error"), for tests and logs.
const char* KindName(Kind kind);

class Error {
 public:
  Error() = default;  // no error

  // An error of kind kFailed with the text message.
  static Error New(std::string message) { return Error(Kind::kFailed, std::move(message)); }
  Error(Kind kind, std::string message);

  explicit operator bool() const noexcept { return rep_ != nullptr; }
  bool ok() const noexcept { return rep_ == nullptr; }

  Kind kind() const noexcept { return rep_ ? rep_->kind : Kind::kOk; }
  bool Is(Kind k) const noexcept { return kind() == k; }

  // The whole text: the contexts added, outermost first, then the message.
  // Empty when there is no error.
  const std::string& Message() const noexcept;

  // The same error with "context: " in front of its text; the kind stays.
  // No error stays no error.
  Error Context(std::string_view context) const;
  // The same error with " (note)" after its text, for advice or a reason.
  Error Note(std::string_view note) const;
  // The same text with another kind.
  Error WithKind(Kind k) const;
  // For an error just made by PathError (no context added yet): the same
  // failure told of another path, the name the user knows a file by ("write
  // /out/a.csv: no space left on device" for one made about the hidden
  // temporary file it is written as). Any other error comes back unchanged.
  Error ForPath(std::string_view path) const;

 private:
  friend Error PathError(std::string_view op, std::string_view path, int errnum);

  struct Rep {
    Kind kind;
    std::string text;
    // Set by PathError only: the operation and the system's reason.
    std::string op;
    std::string reason;
  };
  static Error OfPath(Kind kind, std::string_view op, std::string_view path, std::string reason);
  std::shared_ptr<const Rep> rep_;
};

// printf-style text, and a kFailed error made from it.
std::string Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
Error Errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, of a given kind.
Error Errorf(Kind kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The operating system's text for an errno value, in lower case
// ("no such file or directory").
std::string ErrnoText(int errnum);

// "op path: reason", the form of a failed file operation ("open /tmp/x: no
// such file or directory"). The kind follows errno: kNotFound for ENOENT and
// ENOTDIR (a file stands where a parent folder should be), kAlreadyExists
// for EEXIST, kBusy for EWOULDBLOCK, kUnsupported for ENOTSUP, else kIOError.
Error PathError(std::string_view op, std::string_view path, int errnum);

// Damaged stored bytes: "<file>: <what> at offset <offset>".
Error Corruption(std::string_view file, int64_t offset, std::string_view what);
// Wrong content of an input: "<file>: line <line>: <what>"; line 0 leaves
// the line out.
Error InvalidData(std::string_view file, int64_t line, std::string_view what);
Error NotFound(std::string message);
Error AlreadyExists(std::string message);
Error InvalidArgument(std::string message);

// A reader's answer when its input holds nothing more: "EOF".
Error EndOfInput();
// A translation's answer when it took a stop request: "stop received".
Error Stopped();

inline bool IsEndOfInput(const Error& e) { return e.Is(Kind::kEndOfInput); }
inline bool IsStopped(const Error& e) { return e.Is(Kind::kStopped); }
inline bool IsNotFound(const Error& e) { return e.Is(Kind::kNotFound); }

}  // namespace errs

#endif  // TOVI_COMMON_ERRS_H_
