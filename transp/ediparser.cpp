#include "transp/ediparser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace transp {

const errs::Error ErrEndOfInput = errs::Error::New("EOF");
const errs::Error ErrOpenInputFile = errs::Error::New("failed to open input file");
const errs::Error ErrDetectSeparators =
    errs::Error::New("failed to detect EDI separators, file is too short or read-only");
const errs::Error ErrNoISA = errs::Error::New("file does not start with ISA");
const errs::Error ErrCRInHeader = errs::Error::New("file contains invalid carriage return in ISA header");
const errs::Error ErrLFInHeader = errs::Error::New("file contains invalid line feed in ISA header");

const char kCheckEdiNoAccess[] = "Can not access sample EDI file.";
const char kCheckEdiVeryBig[] = "File is very big. It may work but do you have smaller sample file?";
const char kCheckEdiBig[] = "File is big. It will work but maybe you have smaller sample file?";
const char kCheckEdiNotEdi[] = "Failed to parse sample EDI file. Is it valid EDI?";

namespace {

// Header offsets of the fixed-width ISA segment.
constexpr size_t kElemSepOffset = 3;
constexpr size_t kSubelemSepOffset = 104;
constexpr size_t kSegmSepOffset = 105;
constexpr size_t kCrlfOffset = 106;
constexpr int kMaxCrlf = 4;

}  // namespace

EdiParser::EdiParser(std::string path)
    : path_(std::move(path)), buf_(new char[kBufferSize]), cap_(kBufferSize) {}

EdiParser::~EdiParser() { Close(); }

void EdiParser::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // Drop what is buffered so that a later read meets the closed file.
  pos_ = end_ = 0;
  eof_ = false;
}

errs::Error NewEdiParser(const std::string& path, std::unique_ptr<EdiParser>* out) {
  out->reset();
  std::unique_ptr<EdiParser> p(new EdiParser(path));
  p->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (p->fd_ < 0) return ErrOpenInputFile;
  if (errs::Error err = p->readHeader()) return err;  // the destructor closes the file
  p->detectSeparators();
  *out = std::move(p);
  return errs::Error();
}

// Reads the first kHeaderSize bytes into the buffer, leaving them unconsumed,
// and checks the fixed parts of the header.
errs::Error EdiParser::readHeader() {
  bool eof = false;
  while (end_ < kHeaderSize && !eof) {
    if (fill(&eof)) return ErrDetectSeparators;
  }
  if (end_ < kHeaderSize) return ErrDetectSeparators;
  const char* h = buf_.get();
  if (std::memcmp(h, "ISA", 3) != 0) return ErrNoISA;
  if (std::memchr(h, '\r', kSubelemSepOffset) != nullptr) return ErrCRInHeader;
  if (std::memchr(h, '\n', kSubelemSepOffset) != nullptr) return ErrLFInHeader;
  return errs::Error();
}

void EdiParser::detectSeparators() {
  const char* h = buf_.get();
  ElemSep = h[kElemSepOffset];
  SubelemSep = h[kSubelemSepOffset];
  SegmSep = h[kSegmSepOffset];
  // Whatever the sender put between the ISA terminator and the G of the GS
  // segment is taken as the line break that follows every terminator.
  for (int i = 0; i < kMaxCrlf; i++) {
    char c = h[kCrlfOffset + i];
    if (c == 'G') break;
    CrlfBytes.push_back(c);
  }
  CrlfCount = static_cast<int>(CrlfBytes.size());
}

errs::Error EdiParser::fill(bool* eof) {
  *eof = false;
  if (pos_ > 0) {
    // Bytes before pos_ belong to segments already returned; their views
    // expire with this call.
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  } else if (end_ == cap_) {
    // One segment fills the whole buffer: grow it.
    std::unique_ptr<char[]> bigger(new char[cap_ * 2]);
    std::memcpy(bigger.get(), buf_.get(), end_);
    buf_ = std::move(bigger);
    cap_ *= 2;
  }
  for (;;) {
    ssize_t n = ::read(fd_, buf_.get() + end_, cap_ - end_);
    if (n > 0) {
      end_ += static_cast<size_t>(n);
      return errs::Error();
    }
    if (n == 0) {
      *eof = true;
      return errs::Error();
    }
    if (errno != EINTR) return errs::PathError("read", path_, errno);
  }
}

errs::Error EdiParser::ReadSegment() {
  size_t scanned = pos_;  // bytes in [pos_, scanned) hold no terminator
  const char* term;
  for (;;) {
    term = static_cast<const char*>(std::memchr(buf_.get() + scanned, SegmSep, end_ - scanned));
    if (term != nullptr) break;
    if (eof_) return ErrEndOfInput;
    size_t seen = end_ - pos_;
    if (errs::Error err = fill(&eof_)) return err;
    scanned = pos_ + seen;
  }
  const char* begin = buf_.get() + pos_;
  size_t len = static_cast<size_t>(term - begin);
  pos_ += len + 1;
  if (SegmIndex > 0) {
    // The line break that followed the previous terminator; a segment shorter
    // than that loses the bytes it has, nothing more.
    size_t skip = len < static_cast<size_t>(CrlfCount) ? len : static_cast<size_t>(CrlfCount);
    begin += skip;
    len -= skip;
  }
  Segment = std::string_view(begin, len);
  splitElements();
  SegmIndex++;
  return errs::Error();
}

// Splits Segment at every element separator and flags the elements that hold
// a component separator. Empty elements count: an empty segment gives one.
void EdiParser::splitElements() {
  Elements.clear();
  subelemFlag.clear();
  const char* p = Segment.data();
  const char* const end = p + Segment.size();
  const char* sub = static_cast<const char*>(std::memchr(p, SubelemSep, Segment.size()));
  for (;;) {
    const char* sep = static_cast<const char*>(std::memchr(p, ElemSep, static_cast<size_t>(end - p)));
    const char* stop = sep != nullptr ? sep : end;
    Elements.emplace_back(p, static_cast<size_t>(stop - p));
    bool has_sub = sub != nullptr && sub < stop;
    subelemFlag.push_back(has_sub);
    if (has_sub) {
      sub = static_cast<const char*>(std::memchr(stop, SubelemSep, static_cast<size_t>(end - stop)));
    }
    if (sep == nullptr) break;
    p = sep + 1;
  }
}

bool EdiParser::HasSubs(int pos) const {
  return pos >= 0 && static_cast<size_t>(pos) < subelemFlag.size() && subelemFlag[static_cast<size_t>(pos)];
}

std::vector<std::string_view> EdiParser::Subs(int pos) const {
  std::vector<std::string_view> subs;
  if (!HasSubs(pos)) return subs;
  std::string_view elem = Elements[static_cast<size_t>(pos)];
  size_t start = 0;
  for (;;) {
    size_t sep = elem.find(SubelemSep, start);
    subs.push_back(elem.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (sep == std::string_view::npos) return subs;
    start = sep + 1;
  }
}

std::string CheckEdi(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return kCheckEdiNoAccess;
  int64_t kilobytes = static_cast<int64_t>(st.st_size) / 1024;
  if (kilobytes > 2000) return kCheckEdiVeryBig;
  if (kilobytes > 1000) return kCheckEdiBig;
  std::unique_ptr<EdiParser> p;
  if (NewEdiParser(path, &p)) return kCheckEdiNotEdi;
  p->Close();
  return std::string();
}

}  // namespace transp
