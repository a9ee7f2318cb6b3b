// Decoding a map record from arbitrary bytes, directly and through LoadMap
// on a store holding the bytes as the value. Both must agree, and a decoded
// map must encode to text that decodes to the same map.
#include <memory>
#include <string>

#include "api/v1/kvo/json.h"
#include "api/v1/kvo/store.h"
#include "fuzz/fuzz_util.h"
#include "transp/maps/map.h"
#include "transp/maps/mapstore.h"

TOVI_FUZZ_TARGET(map) {
  std::string text(fuzz::AsText(data, size));
  transp::Map direct;
  errs::Error err = kvo::UnmarshalJSON(text, &direct);
  std::string encoded;
  if (!err) {
    encoded = kvo::MarshalRecord(direct);
    transp::Map again;
    if (errs::Error e = kvo::UnmarshalJSON(encoded, &again)) fuzz::Fail("encoded map does not decode", e.Message());
    if (kvo::MarshalRecord(again) != encoded) fuzz::Fail("map changes on a second round", encoded);
  }
  if (text.empty()) return 0;  // an empty value would be a deletion
  std::string path = fuzz::FreshScratch("maps.kv");
  {
    std::unique_ptr<kvo::Store> s;
    if (errs::Error e = kvo::Store::New(path, &s)) fuzz::Fail("new store", e.Message());
    if (errs::Error e = s->PutJSON("m", text)) fuzz::Fail("put", e.Message());
    s->Close();
  }
  transp::Map loaded;
  errs::Error load_err = transp::MapStore(path).LoadMap("m", &loaded);
  if (static_cast<bool>(load_err) != static_cast<bool>(err)) {
    fuzz::Fail("LoadMap and the decoder disagree", load_err ? load_err.Message() : err.Message());
  }
  if (!err && kvo::MarshalRecord(loaded) != encoded) fuzz::Fail("LoadMap gives another map", encoded);
  return 0;
}
