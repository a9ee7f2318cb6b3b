// The X12 reader on arbitrary files: every segment it yields must be the one
// a plain scan of the whole text finds, split exactly at the separators,
// whatever the buffer boundaries.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "transp/x12/ediparser.h"

namespace {

using transp::EdiParser;

// The next segment of the text as the reader should see it: from pos to the
// next terminator, less the line break after the previous terminator.
bool NextReference(std::string_view text, char term, size_t crlf, size_t* pos, std::string_view* segm) {
  size_t t = text.find(term, *pos);
  if (t == std::string_view::npos) return false;
  size_t skip = *pos == 0 ? 0 : std::min(crlf, t - *pos);
  *segm = text.substr(*pos + skip, t - *pos - skip);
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
  if (errs::Error err = transp::NewEdiParser(path, &p)) {
    if (p != nullptr) fuzz::Fail("parser returned with an error", err.Message());
    return;
  }
  size_t pos = 0;
  std::string_view want;
  errs::Error err;
  while (!(err = p->ReadSegment())) {
    if (!NextReference(text, p->SegmSep, static_cast<size_t>(p->CrlfCount), &pos, &want)) {
      fuzz::Fail("segment past the last terminator", p->Segment);
    }
    if (p->Segment != want) fuzz::Fail("segment differs from the text", p->Segment);
    CheckSplit(*p, p->Segment);
  }
  if (err != errs::ErrEndOfInput) fuzz::Fail("read error", err.Message());
  if (NextReference(text, p->SegmSep, static_cast<size_t>(p->CrlfCount), &pos, &want)) {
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
