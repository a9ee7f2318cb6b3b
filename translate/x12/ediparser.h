// The X12 interchange reader: takes the separators from the fixed-width ISA
// header and then yields the file one segment at a time, split into its
// elements. It knows nothing of segment meanings or envelopes.
//
//   std::unique_ptr<EdiParser> p;
//   if (errs::Error err = NewEdiParser(fs, path, &p)) return err;
//   errs::Error err;
//   while (!(err = p->ReadSegment())) {
//     ... p->Elements[0] is the segment ID ...
//   }
//   if (!errs::IsEndOfInput(err)) return err;
//
// The file is read through one buffer (fs::BufferedReader), so memory stays
// constant in the file's length (apart from the longest segment, at most
// kMaxSegmentSize). ReadSegment allocates nothing once the buffers have
// grown to the largest segment seen.
#ifndef TOVI_TRANSLATE_X12_EDIPARSER_H_
#define TOVI_TRANSLATE_X12_EDIPARSER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "common/fs/reader.h"

namespace translate {


// What CheckEdi finds in a sample file, worst first; the desktop program
// advises its user by it.
enum class SampleFinding {
  kFine,
  kNoAccess,  // its status can not be read
  kNotAFile,  // a folder, a named pipe, a device (not opened: a pipe would wait)
  kVeryBig,   // larger than 2000 KiB (the file is not opened)
  kBig,       // larger than 1000 KiB (the file is not opened)
  kNotEdi,    // the reader refuses it
};

class EdiParser;

// Opens the file at path through fs and detects its separators. Nothing is
// consumed: the first ReadSegment returns the ISA segment. On failure *out
// is null and the file is closed. A file that can not be opened or read
// gives "can not open input file <name>: <the file system's error>" (or
// "can not read ..."); one that does not start with an ISA header of the
// fixed width gives kInvalidData naming the file and what is wrong:
// "<name>: file is empty", "<name>: file does not start with ISA; it starts
// with "<its first bytes>"", "<name>: ISA06 is 12 characters wide where X12
// requires 15: "SENDER123456"", "<name>: ISA02 holds a line feed".
errs::Error NewEdiParser(fs::FileSystem* fs, const std::string& path, std::unique_ptr<EdiParser>* out);

// The same over text held in memory, which must outlive the reader; label
// stands for the file name in errors.
errs::Error NewEdiParserFromText(std::string_view text, const std::string& label,
                                 std::unique_ptr<EdiParser>* out);

// A quick look at a sample file, through fs, before a map is built from it.
SampleFinding CheckEdi(fs::FileSystem* fs, const std::string& path);

class EdiParser {
 public:
  // Bytes of the input file read from the OS at a time.
  static constexpr size_t kBufferSize = 64 * 1024;
  // The longest segment, line break included, that the reader buffers. A
  // file without terminators would otherwise be read whole into memory.
  static constexpr size_t kMaxSegmentSize = 16 << 20;
  // The ISA header is fixed width; this much of it must exist.
  static constexpr size_t kHeaderSize = 125;

  ~EdiParser();
  EdiParser(const EdiParser&) = delete;
  EdiParser& operator=(const EdiParser&) = delete;

  // Reads the next segment into Segment and Elements. Returns errs::EndOfInput()
  // when the input holds no further segment, a read failure of the OS, or
  // "segment longer than %d bytes: %s" when no terminator comes within
  // kMaxSegmentSize bytes. A last segment without its terminator is read;
  // what follows the last terminator is dropped when it is only a line
  // break (or the start of one) or blanks.
  errs::Error ReadSegment();

  // True when pos is an element of the current segment that contains the
  // component separator.
  bool HasSubs(int pos) const;
  // Element pos split at every component separator; empty when !HasSubs(pos).
  // The views share the lifetime of Elements.
  std::vector<std::string_view> Subs(int pos) const;

  // Closes the file if one is open. Later reads fail ("bad file descriptor").
  void Close();

  // The file's path, or the label of text held in memory.
  const std::string& Path() const { return path_; }

  char SegmSep = '~';
  char ElemSep = '*';
  char SubelemSep = ':';
  int CrlfCount = 0;           // line-break bytes after the ISA terminator, 0..4
  std::string CrlfBytes;       // those bytes, in file order
  int64_t SegmIndex = 0;       // segments read so far
  // The line the current segment starts on, counted from 1: the line feeds
  // before it, in line breaks and inside segments, and the terminators when
  // the terminator is a line feed. A file without line feeds is one line.
  int64_t Line = 1;

  // The current segment, without its terminator and without the line break
  // that followed the previous terminator (the ISA's line break when exactly
  // those bytes follow, and CR and LF bytes), and its elements (element 0 is the
  // segment ID; k element separators give k + 1 elements). Both view the
  // reader's buffer: they stay valid only until the next ReadSegment or Close.
  std::string_view Segment;
  std::vector<std::string_view> Elements;

 private:
  friend errs::Error NewEdiParser(fs::FileSystem* fs, const std::string& path, std::unique_ptr<EdiParser>* out);
  friend errs::Error NewEdiParserFromText(std::string_view text, const std::string& label,
                                          std::unique_ptr<EdiParser>* out);

  EdiParser(std::string path, std::unique_ptr<fs::SequentialFile> file);
  // Reads the header and detects the separators.
  static errs::Error start(std::unique_ptr<EdiParser> p, std::unique_ptr<EdiParser>* out);

  errs::Error readHeader();
  void detectSeparators();
  // How many bytes at [p, limit) are the line break after a terminator.
  size_t lineBreakLength(const char* p, const char* limit) const;
  // At the end of the input: false when the unread bytes hold no segment
  // (only a line break, the start of one, or blanks); else true with *end
  // where the last segment ends (counted from the first unread byte),
  // before a line break that follows it.
  bool lastSegmentEnd(size_t* end) const;
  // Reads until the buffer holds the end of the segment that starts the
  // unread bytes: *term is its terminator, or where the last segment ends
  // when it has none (*unterminated).
  errs::Error bufferSegment(const char** term, bool* unterminated);
  // Splits [p, limit) into Elements and subelemFlag up to the first segment
  // terminator and returns where that is; null when there is none, unless
  // whole: then [p, limit) is the last segment, which has no terminator.
  const char* splitSegment(const char* p, const char* limit, bool whole = false);

  std::string path_;
  std::unique_ptr<fs::BufferedReader> in_;  // null once closed
  bool eof_ = false;
  // The line break skipped where exactly it follows a terminator: CrlfBytes,
  // or nothing when they hold the terminator (a segment ends in them).
  std::string lineBreak_;
  std::vector<uint8_t> subelemFlag;  // booleans, one per element
  int64_t splitLineFeeds_ = 0;       // line feeds inside the segment last split
  int64_t nextLine_ = 1;             // the line of the first unread byte
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_X12_EDIPARSER_H_
