// A map built from an arbitrary interchange (BuildMapFromSample with a small
// dictionary), then EDI to CSV of that same interchange through the run
// loop. Every field the builder marks takes part; some fields combine their
// values and some use the previous value, so the row writer's paths are met.
#include <memory>
#include <string>

#include "fuzz/fuzz_util.h"
#include "fuzz/translate_util.h"
#include "translate/builder/build.h"

TOVI_FUZZ_TARGET(edicsv) {
  static fuzz::TranslateWorld* world = new fuzz::TranslateWorld("edicsv");
  world->Reset();
  std::string sample = fuzz::WriteScratch("edicsv/sample.edi", fuzz::AsText(data, size));
  translate::Map m = translate::NewMap();
  {
    errs::Error err = translate::BuildMapFromDictionaryFile(::fs::PosixFileSystem(), world->App() + "/edix125.kv", sample, &m);
    if (err) return 0;
  }
  int n = 0;
  for (translate::TransField* f : m.GetMappedFields()) {
    f->CombineValues = n % 3 == 1;
    f->UsePrevIfNull = n % 3 == 2;
    n++;
  }
  m.TransType = translate::Direction::EdiToCsv;
  fuzz::WriteScratch("edicsv/in/order.edi", fuzz::AsText(data, size));
  std::string output;
  world->Run(&m, "order.edi", &output);
  return 0;
}
