#include "common/errs.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace errs {

Error Error::New(std::string message) {
  Error e;
  e.rep_ = std::make_shared<const std::string>(std::move(message));
  return e;
}

const std::string& Error::Message() const noexcept {
  static const std::string kEmpty;
  return rep_ ? *rep_ : kEmpty;
}

static std::string VSprintf(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string Sprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VSprintf(format, args);
  va_end(args);
  return s;
}

Error Errorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VSprintf(format, args);
  va_end(args);
  return Error::New(std::move(s));
}

std::string ErrnoText(int errnum) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  std::string text = strerror_r(errnum, buf, sizeof buf);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error PathError(std::string_view op, std::string_view path, int errnum) {
  std::string s;
  s.append(op).append(" ").append(path).append(": ").append(ErrnoText(errnum));
  return Error::New(std::move(s));
}

const Error ErrEndOfInput = Error::New("EOF");

}  // namespace errs
