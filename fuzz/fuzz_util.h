// Shared pieces of the fuzz targets.
//
// A target is written once with TOVI_FUZZ_TARGET and serves two builds: with
// TOVI_FUZZ_LIBFUZZER defined it is the LLVMFuzzerTestOneInput of its own
// libFuzzer binary; otherwise it registers itself by name, so that one test
// binary can replay the seeds and the kept crash inputs of every target.
#ifndef TOVI_FUZZ_FUZZ_UTIL_H_
#define TOVI_FUZZ_FUZZ_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace fuzz {

using TargetFn = int (*)(const uint8_t* data, size_t size);

// Targets registered in this binary, by name.
std::map<std::string, TargetFn>& Targets();
bool Register(const char* name, TargetFn fn);

// A private folder for the files a target works on, made on first use and
// removed at a normal exit.
const std::string& ScratchDir();
// Writes bytes to <ScratchDir>/<name>, replacing the file, and returns its path.
std::string WriteScratch(const char* name, std::string_view bytes);
// The path <ScratchDir>/<name> with nothing there.
std::string FreshScratch(const char* name);

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A broken invariant: report it and abort, so libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz invariant broken: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

}  // namespace fuzz

#ifdef TOVI_FUZZ_LIBFUZZER
#define TOVI_FUZZ_ENTRY(name)                                                    \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {      \
    return FuzzOne(data, size);                                                  \
  }
#else
#define TOVI_FUZZ_ENTRY(name) \
  [[maybe_unused]] static const bool fuzz_registered_ = ::fuzz::Register(#name, &FuzzOne);
#endif

// TOVI_FUZZ_TARGET(name) { ...body using data and size... }
#define TOVI_FUZZ_TARGET(name)                            \
  static int FuzzOne(const uint8_t* data, size_t size);   \
  TOVI_FUZZ_ENTRY(name)                                   \
  static int FuzzOne(const uint8_t* data, size_t size)

#endif  // TOVI_FUZZ_FUZZ_UTIL_H_
