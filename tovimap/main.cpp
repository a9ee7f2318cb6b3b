// tovimap: creates, inspects and edits translation maps without the desktop
// program, over the same data folder and map database. See HelpText in cli.cpp
// for the commands.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "transp/engine.h"
#include "tovimap/tool.h"

namespace {

// A fresh engine per map, as the desktop program's setup dialog uses one:
// the builder starts from an empty transaction structure.
errs::Error BuildFromSample(const std::string& data_dir, const std::string& sample, transp::Map* m) {
  std::unique_ptr<transp::Engine> engine = transp::NewEngine(data_dir, 0, 0);
  errs::Error err = engine->MapByExample(m, sample);
  engine->Close();
  return err;
}

void WriteAll(const std::string& text, std::FILE* f) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  int status = tovimap::Run(args, BuildFromSample, &out, &err);
  WriteAll(out, stdout);
  if (std::fflush(stdout) != 0 && status == 0) {
    err += "tovimap: can not write to standard output\n";
    status = 1;
  }
  WriteAll(err, stderr);
  return status;
}
