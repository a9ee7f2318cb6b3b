#include "common/text.h"

namespace text {

void ReplaceAll(std::string* s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t hit = s->find(from);
  if (hit == std::string::npos) return;
  std::string out;
  out.reserve(s->size() + to.size());
  size_t start = 0;
  while (hit != std::string::npos) {
    out.append(*s, start, hit - start).append(to);
    start = hit + from.size();
    hit = s->find(from, start);
  }
  out.append(*s, start, std::string::npos);
  s->swap(out);
}

}  // namespace text
