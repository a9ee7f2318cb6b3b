// The X12 reader on arbitrary files: every segment it yields must be the one
// a plain scan of the whole text finds, split exactly at the separators,
// whatever the buffer boundaries.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "translate/x12/ediparser.h"

namespace {

using translate::EdiParser;

// How many bytes in front of s are the line break after a terminator: the
// ISA's line break lb where exactly it comes, then any CR and LF.
size_t LineBreak(std::string_view s, std::string_view lb, char term) {
  size_t n = !lb.empty() && s.starts_with(lb) ? lb.size() : 0;
  while (n < s.size() && (s[n] == '\r' || s[n] == '\n') && s[n] != term) n++;
  return n;
}

// The next segment of the text as the reader should see it: from pos to the
// next terminator, less the line break after the previous terminator. Text
// after the last terminator is a segment too, less a line break at its end,
// unless it is only a line break, the start of one, or blanks.
bool NextReference(std::string_view text, char term, std::string_view lb, size_t* pos, std::string_view* segm) {
  if (*pos >= text.size()) return false;
  size_t t = text.find(term, *pos);
  std::string_view s = text.substr(*pos, t == std::string_view::npos ? t : t - *pos);
  if (t == std::string_view::npos) {
    if (s.size() < lb.size() && lb.starts_with(s)) return false;
    if (!lb.empty() && s.ends_with(lb)) s.remove_suffix(lb.size());
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    if (s.find_first_not_of(" \t\r\n", std::min(s.size(), LineBreak(s, lb, term))) == std::string_view::npos) {
      return false;
    }
    t = text.size();
  }
  *segm = s.substr(*pos == 0 ? 0 : LineBreak(s, lb, term));
  *pos = t + 1;
  return true;
}

void CheckSplit(const EdiParser& p, std::string_view segm) {
  std::string joined;
  for (size_t i = 0; i < p.Elements.size(); i++) {
    if (i > 0) joined.push_back(p.ElemSep);
    joined.append(p.Elements[i]);
    int pos = static_cast<int>(i);
    bool has = p.Elements[i].find(p.SubelemSep) != std::string_view::npos;
    if (p.HasSubs(pos) != has) fuzz::Fail("HasSubs", p.Elements[i]);
    if (!has) {
      if (!p.Subs(pos).empty()) fuzz::Fail("Subs of a plain element", p.Elements[i]);
      continue;
    }
    std::string subs;
    for (std::string_view s : p.Subs(pos)) {
      subs.append(s);
      subs.push_back(p.SubelemSep);
    }
    subs.pop_back();
    if (subs != p.Elements[i]) fuzz::Fail("Subs do not rebuild the element", p.Elements[i]);
  }
  if (joined != segm) fuzz::Fail("Elements do not rebuild the segment", segm);
  int past = static_cast<int>(p.Elements.size());
  if (p.HasSubs(past) || p.HasSubs(-1) || !p.Subs(past).empty()) fuzz::Fail("HasSubs out of range", segm);
}

void ReadAll(std::string_view text) {
  std::string path = fuzz::WriteScratch("in.edi", text);
  std::unique_ptr<EdiParser> p;
  if (errs::Error err = translate::NewEdiParser(::fs::PosixFileSystem(), path, &p)) {
    if (p != nullptr) fuzz::Fail("parser returned with an error", err.Message());
    return;
  }
  // The ISA's line break, unless it holds the terminator.
  std::string_view lb = p->CrlfBytes;
  if (lb.find(p->SegmSep) != std::string_view::npos) lb = std::string_view();
  size_t pos = 0;
  std::string_view want;
  errs::Error err;
  while (!(err = p->ReadSegment())) {
    if (!NextReference(text, p->SegmSep, lb, &pos, &want)) {
      fuzz::Fail("segment past the last terminator", p->Segment);
    }
    if (p->Segment != want) fuzz::Fail("segment differs from the text", p->Segment);
    CheckSplit(*p, p->Segment);
  }
  if (!errs::IsEndOfInput(err)) fuzz::Fail("read error", err.Message());
  if (NextReference(text, p->SegmSep, lb, &pos, &want)) {
    fuzz::Fail("segment missed", want);
  }
  p->Close();
}

}  // namespace

TOVI_FUZZ_TARGET(ediparser) {
  std::string_view text = fuzz::AsText(data, size);
  ReadAll(text);
  // Again with the input moved so that it crosses the end of the reader's
  // first buffer. The filler goes after the header and is a letter the
  // header does not use where one is left, so it lengthens the segment that
  // follows without splitting it.
  size_t head = EdiParser::kHeaderSize;
  if (size <= head) return 0;
  char filler = 'x';
  while (std::string_view(text.data(), head).find(filler) != std::string_view::npos && filler < 'z') filler++;
  size_t shift = EdiParser::kBufferSize - head - (size - head) / 2;
  std::string moved(text.substr(0, head));
  moved.append(shift, filler);
  moved.append(text.substr(head));
  ReadAll(moved);
  return 0;
}
