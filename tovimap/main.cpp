// tovimap: creates, inspects and edits translation maps without the desktop
// program, over the same data folder and map database. See HelpText in cli.cpp
// for the commands.
#include <cstdio>
#include <string>
#include <vector>

#include "tovimap/tool.h"
#include "translate/builder/build.h"

namespace {

void WriteAll(const std::string& text, std::FILE* f) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  int status = tovimap::Run(fs::PosixFileSystem(), args, translate::BuildMapForDataFolder,
                            translate::ExtendMapForDataFolder, &out, &err);
  WriteAll(out, stdout);
  if (std::fflush(stdout) != 0 && status == 0) {
    err += "tovimap: can not write to standard output\n";
    status = 1;
  }
  WriteAll(err, stderr);
  return status;
}
