// Decoding a map record from arbitrary bytes, directly and through LoadMap
// on a store holding the bytes as the value. Both must agree, and a decoded
// map must encode to text that decodes to the same map.
#include <memory>
#include <string>

#include "store/json.h"
#include "store/store.h"
#include "fuzz/fuzz_util.h"
#include "translate/maps/map.h"
#include "translate/maps/mapstore.h"

TOVI_FUZZ_TARGET(map) {
  std::string text(fuzz::AsText(data, size));
  translate::Map direct;
  errs::Error err = store::UnmarshalJSON(text, &direct);
  std::string encoded;
  if (!err) {
    encoded = store::MarshalRecord(direct);
    translate::Map again;
    if (errs::Error e = store::UnmarshalJSON(encoded, &again)) fuzz::Fail("encoded map does not decode", e.Message());
    if (store::MarshalRecord(again) != encoded) fuzz::Fail("map changes on a second round", encoded);
  }
  if (text.empty()) return 0;  // an empty value would be a deletion
  std::string path = fuzz::FreshScratch("maps.kv");
  {
    std::unique_ptr<store::Store> s;
    if (errs::Error e = store::Store::New(fs::PosixFileSystem(), path, &s)) fuzz::Fail("new store", e.Message());
    if (errs::Error e = s->PutJSON("m", text)) fuzz::Fail("put", e.Message());
    s->Close();
  }
  translate::Map loaded;
  errs::Error load_err = translate::MapStore(::fs::PosixFileSystem(), path).LoadMap("m", &loaded);
  if (static_cast<bool>(load_err) != static_cast<bool>(err)) {
    fuzz::Fail("LoadMap and the decoder disagree", load_err ? load_err.Message() : err.Message());
  }
  if (!err && store::MarshalRecord(loaded) != encoded) fuzz::Fail("LoadMap gives another map", encoded);
  return 0;
}
