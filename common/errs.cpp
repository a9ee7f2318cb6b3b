/*
 * Implements the error values. An Error holds a shared, immutable Rep with kind and text, and a
 * null Rep means success, so copying an error shares one pointer. Each method that adds context, a
 * note or a new kind builds a fresh Rep rather than changing one that other copies may hold.
 * Errors from PathError also keep the operation and the system's reason, which only ForPath reads
 * and which any later rewording drops. The printf-style helpers share VSprintf, which measures the
 * text before writing it.
 */
#include "common/errs.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace errs {

// A value outside the listed kinds falls through to "unknown".
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kOk: return "ok";
    case Kind::kFailed: return "failed";
    case Kind::kIOError: return "io error";
    case Kind::kNotFound: return "not found";
    case Kind::kAlreadyExists: return "already exists";
    case Kind::kCorruption: return "corruption";
    case Kind::kInvalidData: return "invalid data";
    case Kind::kInvalidArgument: return "invalid argument";
    case Kind::kBusy: return "busy";
    case Kind::kChanged: return "changed";
    case Kind::kStopped: return "stopped";
    case Kind::kEndOfInput: return "end of input";
    case Kind::kUnsupported: return "unsupported";
  }
  return "unknown";
}

Error::Error(Kind kind, std::string message) {
  // An error always has a kind other than kOk, so that it tests as an error.
  if (kind == Kind::kOk) kind = Kind::kFailed;
  // op and reason stay empty, so ForPath leaves errors built here unchanged.
  rep_ = std::make_shared<const Rep>(Rep{kind, std::move(message), {}, {}});
}

const std::string& Error::Message() const noexcept {
  static const std::string kEmpty;
  // The empty string is static so that a reference can be returned when there is no error.
  return rep_ ? rep_->text : kEmpty;
}

Error Error::Context(std::string_view context) const {
  // The new error goes through the constructor and so loses op and reason; ForPath no longer
  // retells it.
  if (!rep_ || context.empty()) return *this;
  std::string text;
  text.reserve(context.size() + 2 + rep_->text.size());
  text.append(context).append(": ").append(rep_->text);
  return Error(rep_->kind, std::move(text));
}

Error Error::Note(std::string_view note) const {
  if (!rep_ || note.empty()) return *this;
  std::string text = rep_->text;
  text.append(" (").append(note).append(")");
  return Error(rep_->kind, std::move(text));
}

Error Error::WithKind(Kind k) const {
  if (!rep_) return *this;
  // Also drops op and reason.
  return Error(k, rep_->text);
}

static std::string VSprintf(const char* format, va_list args) {
  va_list copy;
  // The first vsnprintf consumes its va_list, so it measures with a copy and args is kept for the
  // write.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // Zero means empty output; a negative count means a format error, which also yields an empty
  // string.
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  // The size passed counts the terminating NUL, which lands in the string's own terminator slot.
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

Error Errorf(Kind kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VSprintf(format, args);
  va_end(args);
  return Error(kind, std::move(s));
}

std::string ErrnoText(int errnum) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  std::string text = strerror_r(errnum, buf, sizeof buf);
  // Lowercases only the first letter: "No such file or directory" becomes "no such file or
  // directory".
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

static Kind KindOfErrno(int errnum) {
  switch (errnum) {
    // A file where a parent folder should be: nothing exists at the path.
    case ENOENT: case ENOTDIR: return Kind::kNotFound;
    case EEXIST: return Kind::kAlreadyExists;
    case EWOULDBLOCK: return Kind::kBusy;
    case ENOTSUP: return Kind::kUnsupported;
    // A rename from one file system to another: it takes a copy instead.
    case EXDEV: return Kind::kUnsupported;
    default: return Kind::kIOError;
  }
}

// Builds the Rep directly, not through the constructor, so that op and reason are kept. Its
// callers pass a kind from KindOfErrno or from an existing error, neither of which is kOk.
Error Error::OfPath(Kind kind, std::string_view op, std::string_view path, std::string reason) {
  std::string s;
  s.append(op).append(" ").append(path).append(": ").append(reason);
  Error err;
  err.rep_ = std::make_shared<const Rep>(Rep{kind, std::move(s), std::string(op), std::move(reason)});
  return err;
}

Error Error::ForPath(std::string_view path) const {
  // Only an error still holding op is retold, meaning one straight from PathError with nothing
  // added; kind, op and reason carry over and only the path changes.
  if (!rep_ || rep_->op.empty()) return *this;
  return OfPath(rep_->kind, rep_->op, path, rep_->reason);
}

Error PathError(std::string_view op, std::string_view path, int errnum) {
  return Error::OfPath(KindOfErrno(errnum), op, path, ErrnoText(errnum));
}

Error Corruption(std::string_view file, int64_t offset, std::string_view what) {
  std::string s;
  // Corruption("db", 40, "bad record") gives "db: bad record at offset 40".
  s.append(file).append(": ").append(what).append(" at offset ").append(std::to_string(offset));
  return Error(Kind::kCorruption, std::move(s));
}

Error InvalidData(std::string_view file, int64_t line, std::string_view what) {
  std::string s(file);
  if (line > 0) s.append(": line ").append(std::to_string(line));
  s.append(": ").append(what);
  return Error(Kind::kInvalidData, std::move(s));
}

Error NotFound(std::string message) { return Error(Kind::kNotFound, std::move(message)); }
Error AlreadyExists(std::string message) { return Error(Kind::kAlreadyExists, std::move(message)); }
Error InvalidArgument(std::string message) { return Error(Kind::kInvalidArgument, std::move(message)); }

Error EndOfInput() {
  // Built once; every call returns a copy sharing the same Rep.
  static const Error kEof(Kind::kEndOfInput, "EOF");
  return kEof;
}

Error Stopped() {
  static const Error kStop(Kind::kStopped, "stop received");
  return kStop;
}

}  // namespace errs
