// tovidict <dict-dir> <out.kv>: compiles the dictionary sources of a folder
// into a standards dictionary store file.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tovidict/compile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tovidict <dict-dir> <out.kv>\n");
    return 2;
  }
  std::vector<std::string> warnings;
  tovidict::Dictionary dict;
  errs::Error err = tovidict::Compile(fs::PosixFileSystem(), argv[1], argv[2], &warnings, &dict);
  for (const std::string& w : warnings) std::fprintf(stderr, "%s\n", w.c_str());
  if (err) {
    std::fprintf(stderr, "%s\n", err.Message().c_str());
    return 1;
  }
  std::fprintf(stderr, "tovidict: %s: %zu segments, %zu elements, %zu composites, %zu codes\n", argv[2],
               dict.segments.size(), dict.elements.size(), dict.composites.size(), dict.codes.size());
  return 0;
}
