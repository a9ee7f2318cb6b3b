// Error values shared by every package of the system.
//
// An operation that can fail returns an Error as its (last) result. An empty
// Error means success. Errors that callers test for are created once and
// compared by identity: two Errors are equal only when they are copies of the
// same value, never because their texts match.
#ifndef TOVI_COMMON_ERRS_H_
#define TOVI_COMMON_ERRS_H_

#include <memory>
#include <string>
#include <string_view>

namespace errs {

class Error {
 public:
  Error() = default;  // no error

  // A new error value, distinct from every other one.
  static Error New(std::string message);

  explicit operator bool() const noexcept { return rep_ != nullptr; }
  bool ok() const noexcept { return rep_ == nullptr; }

  // The text of the error; empty when there is none.
  const std::string& Message() const noexcept;

  friend bool operator==(const Error& a, const Error& b) noexcept { return a.rep_ == b.rep_; }

 private:
  std::shared_ptr<const std::string> rep_;
};

// printf-style text, and a new error made from it.
std::string Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
Error Errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The operating system's text for an errno value, in lower case
// ("no such file or directory").
std::string ErrnoText(int errnum);

// "op path: text", the form of a failed file operation
// ("open /tmp/x: no such file or directory").
Error PathError(std::string_view op, std::string_view path, int errnum);

// The result of a reader (X12 segments, CSV rows) when its input holds
// nothing more: "EOF".
extern const Error ErrEndOfInput;

}  // namespace errs

#endif  // TOVI_COMMON_ERRS_H_
