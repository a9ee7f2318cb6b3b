#include "translate/x12/ediparser.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/path.h"
#include "translate/x12/envelope.h"

namespace translate {

namespace {

// Header offsets of the fixed-width ISA segment.
constexpr size_t kElemSepOffset = 3;
constexpr size_t kSubelemSepOffset = 104;
constexpr size_t kSegmSepOffset = 105;
constexpr size_t kCrlfOffset = 106;
constexpr int kMaxCrlf = 4;
// The separator in front of ISA16, last of the sixteen.
constexpr size_t kLastElemSepOffset = 103;
constexpr size_t kIsaElements = 16;
// Bytes of a file's start quoted when it is not an interchange.
constexpr size_t kQuotedStart = 20;

// bytes as a message shows them: printable ASCII as it is, the rest escaped.
std::string Shown(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u >= 0x7f) {
      out += errs::Sprintf("\\x%02x", u);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// What is wrong with an ISA header whose separators are not at their fixed
// offsets, walking its elements: the first of the wrong width, or where the
// file ends.
std::string WrongElement(std::string_view head) {
  const char sep = head[kElemSepOffset];
  size_t pos = kElemSepOffset + 1;
  for (size_t i = 0; i + 1 < kIsaElements; i++) {
    const size_t end = head.find(sep, pos);
    const size_t want = static_cast<size_t>(kIsaWidths[i].Width);
    if (end == std::string_view::npos && head.size() - pos <= want) {
      return errs::Sprintf("file ends after %zu bytes, inside ISA%02zu", head.size(), i + 1);
    }
    if (end == std::string_view::npos) {
      return errs::Sprintf("ISA%02zu is wider than the %zu characters X12 requires: \"%s...\"", i + 1, want,
                           Shown(head.substr(pos, want + 1)).c_str());
    }
    const std::string_view value = head.substr(pos, end - pos);
    if (value.size() != want) {
      return errs::Sprintf("ISA%02zu is %zu characters wide where X12 requires %zu: \"%s\"", i + 1, value.size(),
                           want, Shown(value.substr(0, kQuotedStart * 2)).c_str());
    }
    pos = end + 1;
  }
  return "the ISA header is not 106 characters long";
}

// Why head, the first bytes of a file (all of it when shorter than
// kHeaderSize), can not start an interchange; empty when it can.
std::string HeaderProblem(std::string_view head, size_t header_size) {
  if (head.empty()) return "file is empty";
  if (!head.starts_with("ISA")) {
    if (std::string_view("ISA").starts_with(head)) return errs::Sprintf("file ends after %zu bytes", head.size());
    return "file does not start with ISA; it starts with \"" + Shown(head.substr(0, kQuotedStart)) + "\"";
  }
  if (head.size() <= kElemSepOffset) return errs::Sprintf("file ends after %zu bytes", head.size());
  const char sep = head[kElemSepOffset];
  const std::string_view elements = head.substr(0, std::min(head.size(), kLastElemSepOffset + 1));
  if (head.size() <= kLastElemSepOffset || head[kLastElemSepOffset] != sep ||
      static_cast<size_t>(std::count(elements.begin(), elements.end(), sep)) != kIsaElements) {
    return WrongElement(head);
  }
  for (const char c : {'\r', '\n'}) {
    const size_t at = elements.find(c);
    if (at != std::string_view::npos) {
      // Which element holds it: the separators before it, the one after
      // "ISA" counted as the first.
      const auto n = std::count(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(at), sep);
      return errs::Sprintf("ISA%02d holds a %s", static_cast<int>(n), c == '\r' ? "carriage return" : "line feed");
    }
  }
  if (head.size() < header_size) {
    return errs::Sprintf("file ends after %zu bytes; an interchange is at least %zu", head.size(), header_size);
  }
  return "";
}

}  // namespace

EdiParser::EdiParser(std::string path, std::unique_ptr<fs::SequentialFile> file)
    : path_(std::move(path)),
      in_(std::make_unique<fs::BufferedReader>(std::move(file), kBufferSize, kMaxSegmentSize)) {}

EdiParser::~EdiParser() { Close(); }

void EdiParser::Close() {
  // Dropping the buffer too means a later read meets the closed file.
  in_.reset();
  eof_ = false;
}

errs::Error EdiParser::start(std::unique_ptr<EdiParser> p, std::unique_ptr<EdiParser>* out) {
  if (errs::Error err = p->readHeader()) return err;  // the destructor closes the file
  p->detectSeparators();
  *out = std::move(p);
  return errs::Error();
}

errs::Error NewEdiParser(fs::FileSystem* fs, const std::string& path, std::unique_ptr<EdiParser>* out) {
  out->reset();
  std::unique_ptr<fs::SequentialFile> file;
  if (errs::Error err = fs->NewSequentialFile(path, &file)) {
    return err.Context("can not open input file " + paths::BaseName(path));
  }
  return EdiParser::start(std::unique_ptr<EdiParser>(new EdiParser(path, std::move(file))), out);
}

errs::Error NewEdiParserFromText(std::string_view text, const std::string& label,
                                 std::unique_ptr<EdiParser>* out) {
  out->reset();
  return EdiParser::start(std::unique_ptr<EdiParser>(new EdiParser(label, fs::NewStringFile(text))), out);
}

// Reads the first kHeaderSize bytes into the buffer, leaving them unconsumed,
// and checks the fixed parts of the header.
errs::Error EdiParser::readHeader() {
  while (in_->size() < kHeaderSize && !eof_) {
    if (errs::Error err = in_->Fill(&eof_)) return err.Context("can not read input file " + paths::BaseName(path_));
  }
  const std::string what = HeaderProblem(in_->view(), kHeaderSize);
  if (what.empty()) return errs::Error();
  return errs::InvalidData(paths::BaseName(path_), 0, what);
}

void EdiParser::detectSeparators() {
  const char* h = in_->data();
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
  if (CrlfBytes.find(SegmSep) == std::string::npos) lineBreak_ = CrlfBytes;
}

// The sender's line break is the bytes that followed the ISA's terminator;
// where those bytes are missing, or a line ends differently, only the CR and
// LF bytes really there are taken, so that no segment loses its first bytes.
size_t EdiParser::lineBreakLength(const char* p, const char* limit) const {
  const size_t avail = static_cast<size_t>(limit - p);
  size_t n = 0;
  if (!lineBreak_.empty() && avail >= lineBreak_.size() &&
      std::memcmp(p, lineBreak_.data(), lineBreak_.size()) == 0) {
    n = lineBreak_.size();
  }
  while (n < avail && (p[n] == '\r' || p[n] == '\n') && p[n] != SegmSep) n++;
  return n;
}

bool EdiParser::lastSegmentEnd(size_t* end) const {
  std::string_view rest = in_->view();
  if (rest.size() < lineBreak_.size() && std::string_view(lineBreak_).starts_with(rest)) return false;
  if (!lineBreak_.empty() && rest.ends_with(lineBreak_)) rest.remove_suffix(lineBreak_.size());
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
  const size_t lead = std::min(rest.size(), lineBreakLength(rest.data(), rest.data() + rest.size()));
  if (rest.find_first_not_of(" \t\r\n", lead) == std::string_view::npos) return false;
  *end = rest.size();
  return true;
}

errs::Error EdiParser::ReadSegment() {
  if (in_ == nullptr) return errs::PathError("read", path_, EBADF);
  const char* begin = in_->data();
  const char* const limit = begin + in_->size();
  // The line break that followed the previous terminator. It holds no
  // terminator, so it is the same whether or not the segment is all here.
  size_t skip = SegmIndex > 0 ? lineBreakLength(begin, limit) : 0;
  // Fast path: the whole segment is buffered.
  const char* term = splitSegment(begin + skip, limit);
  bool unterminated = false;
  if (term == nullptr) {
    if (errs::Error err = bufferSegment(&term, &unterminated)) {
      // No current segment: nothing may view bytes of a partial one.
      Segment = std::string_view();
      Elements.clear();
      subelemFlag.clear();
      return err;
    }
    begin = in_->data();
    skip = SegmIndex > 0 ? lineBreakLength(begin, term) : 0;
    splitSegment(begin + skip, unterminated ? term : term + 1, unterminated);
  }
  Segment = std::string_view(begin + skip, static_cast<size_t>(term - (begin + skip)));
  Line = nextLine_ + std::count(begin, begin + skip, '\n');
  nextLine_ = Line + splitLineFeeds_ + (!unterminated && SegmSep == '\n' ? 1 : 0);
  // A last segment without its terminator takes what followed it along.
  in_->Consume(unterminated ? in_->size() : static_cast<size_t>(term + 1 - begin));
  SegmIndex++;
  return errs::Error();
}

errs::Error EdiParser::bufferSegment(const char** term, bool* unterminated) {
  size_t scanned = 0;  // unread bytes known to hold no terminator
  for (;;) {
    const char* data = in_->data();
    *term = static_cast<const char*>(std::memchr(data + scanned, SegmSep, in_->size() - scanned));
    if (*term != nullptr) return errs::Error();
    if (eof_) {
      size_t last = 0;
      if (!lastSegmentEnd(&last)) return errs::EndOfInput();
      *term = data + last;
      *unterminated = true;
      return errs::Error();
    }
    if (in_->full()) {
      return errs::Errorf(errs::Kind::kInvalidData, "segment longer than %d bytes: %s",
                          static_cast<int>(kMaxSegmentSize), path_.c_str());
    }
    scanned = in_->size();
    if (errs::Error err = in_->Fill(&eof_)) return err;
  }
}

const char* EdiParser::splitSegment(const char* p, const char* limit, bool whole) {
  Elements.clear();
  const char* start = p;
  const char* const first = p;
  bool any_sub = false;
  // Line feeds inside a segment are rare: the loops only note that there
  // may be one, and they are counted once the segment's end is known.
  bool any_line_feed = false;
  const char* term = nullptr;
#ifdef __SSE2__
  // Sixteen bytes at a time: one compare per separator gives a bit mask of
  // where it occurs.
  const __m128i segm_sep = _mm_set1_epi8(SegmSep);
  const __m128i elem_sep = _mm_set1_epi8(ElemSep);
  const __m128i sub_sep = _mm_set1_epi8(SubelemSep);
  const __m128i line_feed = _mm_set1_epi8('\n');
  __m128i line_feeds_seen = _mm_setzero_si128();
  for (; limit - p >= 16 && term == nullptr; p += 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned terms = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, segm_sep)));
    unsigned elems = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, elem_sep)));
    unsigned subs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, sub_sep)));
    if (terms != 0) {
      // Only bytes before the terminator belong to this segment; the line
      // break that usually follows it does not.
      unsigned before = (terms & (0u - terms)) - 1;
      elems &= before;
      subs &= before;
      const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_feed)));
      any_line_feed = (lfs & before) != 0;
      term = p + __builtin_ctz(terms);
    } else {
      line_feeds_seen = _mm_or_si128(line_feeds_seen, _mm_cmpeq_epi8(chunk, line_feed));
    }
    any_sub |= subs != 0;
    for (; elems != 0; elems &= elems - 1) {
      const char* hit = p + __builtin_ctz(elems);
      Elements.emplace_back(start, static_cast<size_t>(hit - start));
      start = hit + 1;
    }
  }
  any_line_feed |= _mm_movemask_epi8(line_feeds_seen) != 0;
#endif
  for (; term == nullptr && p != limit; ++p) {
    char c = *p;
    if (c == SegmSep) {
      term = p;
    } else if (c == ElemSep) {
      Elements.emplace_back(start, static_cast<size_t>(p - start));
      start = p + 1;
    } else if (c == SubelemSep) {
      any_sub = true;
    } else if (c == '\n') {
      any_line_feed = true;
    }
  }
  if (term == nullptr) {
    if (!whole) return nullptr;
    term = limit;
  }
  Elements.emplace_back(start, static_cast<size_t>(term - start));
  splitLineFeeds_ = any_line_feed ? std::count(first, term, '\n') : 0;
  subelemFlag.assign(Elements.size(), 0);
  if (any_sub) {
    for (size_t i = 0; i < Elements.size(); i++) {
      subelemFlag[i] = Elements[i].find(SubelemSep) != std::string_view::npos;
    }
  }
  return term;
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

SampleFinding CheckEdi(fs::FileSystem* fs, const std::string& path) {
  fs::FileInfo info;
  if (fs->Stat(path, &info)) return SampleFinding::kNoAccess;
  if (info.type != fs::FileType::kRegular) return SampleFinding::kNotAFile;
  int64_t kilobytes = info.size / 1024;
  if (kilobytes > 2000) return SampleFinding::kVeryBig;
  if (kilobytes > 1000) return SampleFinding::kBig;
  std::unique_ptr<EdiParser> p;
  if (NewEdiParser(fs, path, &p)) return SampleFinding::kNotEdi;
  p->Close();
  return SampleFinding::kFine;
}

}  // namespace translate
