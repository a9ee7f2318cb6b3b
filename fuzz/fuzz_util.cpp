/*
 * Fuzz targets register by name in a process-wide table, and all of them share one temporary
 * scratch folder. The folder is created on first use and removed at exit. FreshScratch clears a
 * path inside it, and WriteScratch builds on that to write bytes there, aborting if the write
 * fails.
 */
#include "fuzz/fuzz_util.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fuzz {

std::map<std::string, TargetFn>& Targets() {
  // The table is allocated and never freed, so a registration run from a static initializer in any
  // file finds it built, whatever the order.
  static auto* targets = new std::map<std::string, TargetFn>();
  return *targets;
}

bool Register(const char* name, TargetFn fn) {
  Targets()[name] = fn;
  return true;
}

namespace {

void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(ScratchDir(), ec);
}

}  // namespace

const std::string& ScratchDir() {
  // Never destroyed: the exit handler that removes the folder needs it.
  static const std::string& dir = *[] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovi-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    auto* made = new std::string(tmpl);
    return made;
  }();
  // The exit handler is registered only once, on the first call, after the folder exists.
  static const bool removal = std::atexit(RemoveScratch) == 0;
  (void)removal;
  return dir;
}

std::string FreshScratch(const char* name) {
  std::string path = ScratchDir() + "/" + name;
  std::error_code ec;
  // Errors are held in ec and ignored, so a path that does not exist yet is not a failure.
  std::filesystem::remove_all(path, ec);
  return path;
}

std::string WriteScratch(const char* name, std::string_view bytes) {
  std::string path = FreshScratch(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "can not write %s\n", path.c_str());
    std::abort();
  }
  return path;
}

}  // namespace fuzz
