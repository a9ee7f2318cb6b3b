/*
 * Tests for the dictionary accessor, run against real store files. Each test fills a file through
 * the Fixture's writer, then reopens it read-only with OpenDictionary and checks what Get and the
 * SegmentEntry queries return. The order is always: write the records, then Open, which closes the
 * writer first. The tests cover where element and component lists stop, how code lists are matched
 * to their element, caching and retrying of loads, open and corruption errors, and the debug text.
 */
#include "translate/dictionary/dictionary.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "testing/files.h"

namespace translate {
namespace {

namespace fs = std::filesystem;

// A dictionary file in a fresh temporary folder, filled through the store.
class Fixture {
 public:
  const std::string& path() const { return path_; }

  // Opens the file for writing; call Done() before reading it.
  store::Store* Writer() {
    // The writing store is created on the first Put and kept for later ones; New creates the file
    // if it is missing.
    if (!store_) {
      EXPECT_FALSE(store::Store::New(::fs::PosixFileSystem(), path_, &store_));
    }
    return store_.get();
  }
  void Segm(const std::string& id, const std::string& name) { Put(SegmentKey(id), EdiSegm{id, name}); }
  void Elem(const std::string& segm, int n, const std::string& id, const std::string& name) {
    Put(ElementKey(segm, n), EdiElem{n, id, segm, name});
  }
  void Def(const std::string& elem, const std::string& code, const std::string& definition) {
    Put(CodeKey(elem, code), EdiDef{elem + "_" + code, elem, code, definition});
  }
  void Sub(const std::string& comp, int m, const std::string& id, const std::string& name) {
    Put(ComponentKey(comp, m), EdiSubelem{m, id, comp, name});
  }
  template <class T>
  void Put(const std::string& key, const T& value) {
    EXPECT_FALSE(Writer()->Put(key, value));
  }
  // Resetting the writer lets a later Put open a new one on the same path, as the retry test does
  // after its first Open.
  void Done() {
    if (store_) store_->Close();
    store_.reset();
  }

  std::unique_ptr<Dictionary> Open() {
    Done();
    std::unique_ptr<Dictionary> meta;
    EXPECT_FALSE(OpenDictionary(::fs::PosixFileSystem(), path_, "new translation", &meta));
    return meta;
  }

 private:
  const testfiles::TempDir dir_;
  // dir_ is declared before path_, so the temporary folder exists before the path is built from
  // it.
  const std::string path_ = dir_ / "edix125.kv";
  std::unique_ptr<store::Store> store_;
};

TEST(DictionaryTest, ElementListEndsAtTheFirstMissingPosition) {
  Fixture f;
  f.Segm("AAA", "Three Elements");
  f.Elem("AAA", 1, "1", "One");
  f.Elem("AAA", 2, "2", "Two");
  f.Elem("AAA", 3, "3", "Three");
  f.Segm("GAP", "Gap At Three");
  f.Elem("GAP", 1, "1", "One");
  f.Elem("GAP", 2, "2", "Two");
  f.Elem("GAP", 4, "4", "Four");
  f.Segm("BAD", "Undecodable Second");
  f.Elem("BAD", 1, "1", "One");
  // CountID is a string here, so the record does not decode and LoadEntry stops at position 2:
  // element 3 of BAD is never reached.
  EXPECT_FALSE(f.Writer()->PutJSON("e#BAD_2", R"({"CountID":"two","ElemID":"2"})"));
  f.Elem("BAD", 3, "3", "Three");
  std::unique_ptr<Dictionary> meta = f.Open();

  struct Case {
    const char* segm;
    int n;
    const char* want_id;  // nullptr: NoSuchElement
  };
  // Positions 0 and -1 match no CountID. GAP 4 is unreachable because loading stopped at the
  // missing position 3.
  const Case cases[] = {
      {"AAA", 0, nullptr}, {"AAA", 1, "1"}, {"AAA", 3, "3"},     {"AAA", 4, nullptr}, {"AAA", -1, nullptr},
      {"GAP", 2, "2"},     {"GAP", 3, nullptr}, {"GAP", 4, nullptr}, {"BAD", 1, "1"},     {"BAD", 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.segm) + " " + std::to_string(c.n));
    const SegmentEntry* entry = meta->Get(c.segm);
    ASSERT_NE(entry, nullptr);
    // Elem writes its outputs only on success, so id keeps this value on a miss.
    std::string id = "unchanged", name;
    errs::Error err = entry->Elem(c.n, &id, &name);
    if (c.want_id == nullptr) {
      EXPECT_EQ((err).Message(), NoSuchElement.Message());
      EXPECT_EQ(err.Message(), "no such element");
    } else {
      EXPECT_FALSE(err);
      EXPECT_EQ(id, c.want_id);
    }
  }
  // These Get calls are served from the cache filled by the loop above.
  EXPECT_EQ(meta->Get("AAA")->elems.size(), 3u);
  EXPECT_EQ(meta->Get("GAP")->elems.size(), 2u);
  EXPECT_EQ(meta->Get("BAD")->SegmName(), "Undecodable Second");
}

TEST(DictionaryTest, CodesBelongToTheirElementOnly) {
  Fixture f;
  f.Segm("N1", "Name");
  f.Elem("N1", 1, "98", "Entity Identifier Code");
  f.Elem("N1", 2, "93", "Name");
  f.Def("98", "ST", "Ship To");
  f.Def("98", "BT", "Bill-to-Party");
  // Element 980's key begins with the same characters as 98's; its code must not be counted for
  // 98.
  f.Def("980", "ST", "Not Element 98");
  // A numeric DefID does not decode, so codesOf skips this key and 98 keeps two codes.
  EXPECT_FALSE(f.Writer()->PutJSON("d#98_ZZ", R"({"DefID":7})"));  // unreadable: left out
  std::unique_ptr<Dictionary> meta = f.Open();

  const SegmentEntry* n1 = meta->Get("N1");
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->defs.size(), 2u);
  EXPECT_TRUE(n1->HasDefs("98"));
  EXPECT_FALSE(n1->HasDefs("980"));
  EXPECT_FALSE(n1->HasDefs("93"));
  EXPECT_EQ(n1->DefName("98", "ST"), "Ship To");
  EXPECT_EQ(n1->DefName("98", "BT"), "Bill-to-Party");
  EXPECT_EQ(n1->DefName("98", "XX"), "");
  EXPECT_EQ(n1->DefName("98", ""), "");
  EXPECT_EQ(n1->DefName("93", "ST"), "");
  EXPECT_EQ(n1->DefName("980", "ST"), "");
}

TEST(DictionaryTest, RepeatedElementLoadsItsCodesPerPosition) {
  Fixture f;
  f.Segm("ISA", "Interchange Control Header");
  f.Elem("ISA", 1, "I05", "Interchange ID Qualifier");
  f.Elem("ISA", 2, "I06", "Interchange Sender ID");
  f.Elem("ISA", 3, "I05", "Interchange ID Qualifier");
  f.Def("I05", "ZZ", "Mutually Defined");
  std::unique_ptr<Dictionary> meta = f.Open();
  const SegmentEntry* isa = meta->Get("ISA");
  ASSERT_NE(isa, nullptr);
  // I05's list of one code is appended once for each of its two positions, giving two defs. The
  // list itself is read only once, through codesOf's cache.
  EXPECT_EQ(isa->defs.size(), 2u);
  EXPECT_EQ(isa->DefName("I05", "ZZ"), "Mutually Defined");
}

TEST(DictionaryTest, CompositeComponents) {
  Fixture f;
  f.Segm("MEA", "Measurements");
  f.Elem("MEA", 1, "738", "Measurement Qualifier");
  f.Elem("MEA", 2, "C001", "Composite Unit of Measure");
  f.Sub("C001", 1, "355", "Unit or Basis for Measurement Code");
  f.Sub("C001", 2, "1018", "Exponent");
  f.Sub("C001", 3, "649", "Multiplier");
  f.Sub("C001", 4, "355", "Unit or Basis for Measurement Code");
  // Components stop at the first missing m (5), so m = 6 is never read.
  f.Sub("C001", 6, "1018", "Exponent");  // after a gap: not a component
  std::unique_ptr<Dictionary> meta = f.Open();
  const SegmentEntry* mea = meta->Get("MEA");
  ASSERT_NE(mea, nullptr);
  EXPECT_TRUE(mea->HasSubelems("C001"));
  EXPECT_FALSE(mea->HasSubelems("738"));
  const char* want[] = {"355", "1018", "649", "355"};
  for (int m = 1; m <= 4; m++) {
    std::string id, name;
    EXPECT_FALSE(mea->Subelem("C001", m, &id, &name)) << m;
    EXPECT_EQ(id, want[m - 1]);
  }
  std::string id, name;
  // 5 lies past the gap, 0 lies before the first component, and 738 has no components.
  EXPECT_EQ((mea->Subelem("C001", 5, &id, &name)).Message(), NoSuchSubelement.Message());
  EXPECT_EQ((mea->Subelem("C001", 0, &id, &name)).Message(), NoSuchSubelement.Message());
  EXPECT_EQ((mea->Subelem("738", 1, &id, &name)).Message(), NoSuchSubelement.Message());
  EXPECT_EQ(NoSuchSubelement.Message(), "no such subelement");
}

TEST(DictionaryTest, FailedLoadIsRetriedAndSuccessIsCached) {
  Fixture f;
  f.Segm("N1", "Name");
  std::unique_ptr<Dictionary> meta = f.Open();
  // A failed load caches nothing, so the second Get reads the store again and fails again.
  EXPECT_EQ(meta->Get("N9"), nullptr);
  EXPECT_EQ(meta->Get("N9"), nullptr);
  SegmentEntry direct;
  // LoadEntry passes on the store's error from reading the segment record itself.
  EXPECT_EQ((meta->LoadEntry("N9", &direct)).Message(), store::ErrKeyNotFound.Message());
  const SegmentEntry* n1 = meta->Get("N1");
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(meta->Get("N1"), n1);
  meta->Close();
  // Close shuts only the store; entries already loaded keep their addresses.
  EXPECT_EQ(meta->Get("N1"), n1);  // served from the cache after Close

  // Writing after Open starts a new writer on the same file. Assigning meta below destroys the old
  // accessor, and its destructor calls Close again.
  f.Segm("N9", "Extended Reference Information");
  f.Elem("N9", 1, "128", "Reference Identification Qualifier");
  meta = f.Open();
  const SegmentEntry* n9 = meta->Get("N9");
  ASSERT_NE(n9, nullptr);
  EXPECT_EQ(n9->SegmName(), "Extended Reference Information");
  EXPECT_EQ(n9->elems.size(), 1u);
  EXPECT_EQ(meta->transNum(), "new translation");
}

TEST(DictionaryTest, OpenFailureGivesTheStoreErrorAndNoAccessor) {
  std::unique_ptr<Dictionary> meta;
  // The folder does not exist, so OpenDictionary returns an error and resets the output.
  errs::Error err = OpenDictionary(::fs::PosixFileSystem(), "/nonexistent-folder/edix125.kv", "x", &meta);
  EXPECT_TRUE(err);
  EXPECT_EQ(meta, nullptr);
}

// One changed byte in the middle of a definition refuses the whole file,
// naming where it lies: a dictionary lacking it would read its segment as
// unknown.
TEST(DictionaryTest, DamagedFileIsRefused) {
  Fixture f;
  f.Segm("BEG", "Beginning Segment for Purchase Order");
  f.Segm("N1", "Name");
  f.Done();
  std::string bytes = testfiles::ReadFile(f.path());
  const size_t at = bytes.find("Beginning");
  // Flipping one bit of the segment name leaves the file readable but breaks that record's check.
  bytes[at] ^= 0x01;
  testfiles::WriteFile(f.path(), bytes);
  std::unique_ptr<Dictionary> meta;
  errs::Error err = OpenDictionary(::fs::PosixFileSystem(), f.path(), "x", &meta);
  EXPECT_TRUE(err.Is(errs::Kind::kCorruption));
  // The path comes first, added as context. The offset is that of the first damaged record, here
  // the BEG record written first.
  EXPECT_EQ(err.Message(), f.path() + ": kvo: damaged record at offset 0: checksum mismatch");
  EXPECT_EQ(meta, nullptr);
}

TEST(SegmentEntryTest, FlagSetsMissingIsAProgrammingError) {
  // A default-built entry has no flag sets, because only LoadEntry creates them.
  SegmentEntry entry;
  try {
    entry.HasDefs("98");
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "DefsFlags is not initialized");
  }
  try {
    entry.HasSubelems("C001");
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "SubelemsFlags is not initialized");
  }
}

TEST(SegmentEntryTest, StringShowsRecordsCodesAndComponents) {
  Fixture f;
  f.Segm("MEA", "Measurements");
  f.Elem("MEA", 1, "738", "Measurement Qualifier");
  f.Elem("MEA", 2, "C001", "Composite Unit of Measure");
  f.Def("738", "WT", "Weights");
  f.Sub("C001", 1, "355", "Unit or Basis for Measurement Code");
  std::unique_ptr<Dictionary> meta = f.Open();
  const SegmentEntry* mea = meta->Get("MEA");
  ASSERT_NE(mea, nullptr);
  // Under each element line come its codes, then its components. The code's DefID is "738_WT"
  // because Def builds it as element, underscore, code.
  EXPECT_EQ(mea->String(),
            "{MEA Measurements}\n"
            "{1 738 MEA Measurement Qualifier}\n"
            " value {738_WT 738 WT Weights}\n"
            "{2 C001 MEA Composite Unit of Measure}\n"
            " :: {1 355 C001 Unit or Basis for Measurement Code}\n");
}

}  // namespace
}  // namespace translate
