// archcheck <source-root> [--list]: checks docs/architecture.md against the
// #include lines of the sources below source-root, printing what to change
// in the document; --list prints the arrows the code has instead.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/archcheck/archcheck.h"

int main(int argc, char** argv) {
  bool list = argc == 3 && std::string(argv[2]) == "--list";
  if (argc != 2 && !list) {
    std::fprintf(stderr, "usage: archcheck <source-root> [--list]\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  std::ifstream in(root / "docs/architecture.md");
  if (!in) {
    std::fprintf(stderr, "archcheck: can not read %s\n", (root / "docs/architecture.md").c_str());
    return 2;
  }
  archcheck::Document doc =
      archcheck::ParseDocument(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  archcheck::Tree tree = archcheck::ScanTree(root);
  if (list) {
    std::printf("%s", archcheck::DescribeArrows(tree, doc).c_str());
    return 0;
  }
  std::vector<std::string> problems = archcheck::Check(tree, doc);
  for (const std::string& p : problems) std::printf("docs/architecture.md: %s\n", p.c_str());
  if (problems.empty()) {
    std::printf("docs/architecture.md matches the code: %zu parts, every arrow documented\n", tree.parts.size());
    return 0;
  }
  std::printf("%zu problems; `archcheck %s --list` prints the arrows of the code\n", problems.size(), argv[1]);
  return 1;
}
