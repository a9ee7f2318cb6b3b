// Test helpers of the map builder and EDI to CSV: a temporary folder, a
// small standards dictionary written through the record store, and X12
// interchanges made from segment texts.
#ifndef TOVI_TESTING_DICTIONARY_FIXTURE_H_
#define TOVI_TESTING_DICTIONARY_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/store.h"
#include "testing/files.h"
#include "translate/dictionary/dictionary.h"

namespace translate::testutil {

using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

// An interchange: a fixed-width ISA header, then the segments, each ended by
// "~" and a line feed.
inline std::string Interchange(const std::vector<std::string>& segments) {
  std::string out =
      "ISA*00*          *00*          *ZZ*BUYER          *ZZ*SELLER         "
      "*230115*0930*U*00401*000000001*0*P*>~\n";
  for (const std::string& s : segments) out += s + "~\n";
  return out;
}

// Element: ID, name, codes as code/definition pairs.
struct DictElem {
  std::string id;
  std::string name;
  std::vector<std::pair<std::string, std::string>> codes;
};

inline void PutSegment(store::Store* kv, const std::string& segm, const std::string& name,
                       const std::vector<DictElem>& elems) {
  EXPECT_FALSE(kv->Put(SegmentKey(segm), EdiSegm{segm, name}));
  for (size_t i = 0; i < elems.size(); i++) {
    const DictElem& e = elems[i];
    const int n = static_cast<int>(i) + 1;
    EXPECT_FALSE(kv->Put(ElementKey(segm, n), EdiElem{n, e.id, segm, e.name}));
    for (const auto& [code, def] : e.codes) {
      EXPECT_FALSE(kv->Put(CodeKey(e.id, code), EdiDef{e.id + "_" + code, e.id, code, def}));
    }
  }
}

// A dictionary of the segments the tests use, written through fs. XYZ is
// deliberately absent.
inline void WriteDictionary(fs::FileSystem* fs, const std::string& path) {
  std::unique_ptr<store::Store> kv;
  ASSERT_FALSE(store::Store::New(fs, path, &kv));
  PutSegment(kv.get(), "ISA", "Interchange Control Header",
             {{"I01", "Authorization Information Qualifier", {{"00", "No Authorization Information Present"}}},
              {"I02", "Authorization Information", {}},
              {"I03", "Security Information Qualifier", {{"00", "No Security Information Present"}}},
              {"I04", "Security Information", {}},
              {"I05", "Interchange ID Qualifier", {{"ZZ", "Mutually Defined"}}},
              {"I06", "Interchange Sender ID", {}},
              {"I05", "Interchange ID Qualifier", {}},
              {"I07", "Interchange Receiver ID", {}},
              {"I08", "Interchange Date", {}},
              {"I09", "Interchange Time", {}},
              {"I65", "Repetition Separator", {}},
              {"I11", "Interchange Control Version Number", {{"00401", "Draft Standards"}}},
              {"I12", "Interchange Control Number", {}},
              {"I13", "Acknowledgment Requested", {{"0", "No Interchange Acknowledgment Requested"}}},
              {"I14", "Interchange Usage Indicator", {{"P", "Production Data"}}},
              {"I15", "Component Element Separator", {}}});
  PutSegment(kv.get(), "GS", "Functional Group Header",
             {{"479", "Functional Identifier Code", {{"PO", "Purchase Order (850)"}, {"IN", "Invoice (810)"}}},
              {"142", "Application Sender's Code", {}},
              {"124", "Application Receiver's Code", {}},
              {"373", "Date", {}},
              {"337", "Time", {}},
              {"28", "Group Control Number", {}},
              {"455", "Responsible Agency Code", {{"X", "Accredited Standards Committee X12"}}},
              {"480", "Version / Release / Industry Identifier Code", {}}});
  PutSegment(kv.get(), "ST", "Transaction Set Header",
             {{"143", "Transaction Set Identifier Code", {{"850", "Purchase Order"}, {"810", "Invoice"}}},
              {"329", "Transaction Set Control Number", {}}});
  PutSegment(kv.get(), "BEG", "Beginning Segment for Purchase Order",
             {{"353", "Transaction Set Purpose Code", {{"00", "Original"}}},
              {"92", "Purchase Order Type Code", {{"SA", "Stand-alone Order"}}},
              {"324", "Purchase Order Number", {}},
              {"328", "Release Number", {}},
              {"373", "Date", {}}});
  PutSegment(kv.get(), "N1", "Name",
             {{"98", "Entity Identifier Code", {{"ST", "Ship To"}, {"BT", "Bill-to-Party"}, {"SE", "Selling Party"}}},
              {"93", "Name", {}},
              {"66", "Identification Code Qualifier", {{"92", "Assigned by Buyer or Buyer's Agent"}}},
              {"67", "Identification Code", {}}});
  PutSegment(kv.get(), "NM1", "Individual or Organizational Name",
             {{"98", "Entity Identifier Code", {}}, {"1065", "Entity Type Qualifier", {}}, {"1035", "Last Name", {}}});
  PutSegment(kv.get(), "N2", "Additional Name Information", {{"93", "Name", {}}, {"93", "Name", {}}});
  PutSegment(kv.get(), "N3", "Address Information",
             {{"166", "Address Information", {}}, {"166", "Address Information", {}}});
  PutSegment(kv.get(), "N4", "Geographic Location",
             {{"19", "City Name", {}}, {"156", "State or Province Code", {}}, {"116", "Postal Code", {}}});
  PutSegment(kv.get(), "PER", "Administrative Communications Contact",
             {{"366", "Contact Function Code", {{"BD", "Buyer Name"}, {"IC", "Information Contact"}}},
              {"93", "Name", {}}});
  PutSegment(kv.get(), "DMG", "Demographic Information",
             {{"1250", "Date Time Period Format Qualifier", {{"D8", "Date Expressed in Format CCYYMMDD"}}},
              {"1251", "Date Time Period", {}}});
  PutSegment(kv.get(), "HD", "Health Coverage",
             {{"875", "Maintenance Type Code", {{"030", "Audit or Compare"}}}, {"1203", "Maintenance Reason Code", {}}});
  PutSegment(kv.get(), "PO1", "Baseline Item Data",
             {{"350", "Assigned Identification", {}},
              {"330", "Quantity Ordered", {}},
              {"355", "Unit or Basis for Measurement Code", {{"EA", "Each"}, {"CA", "Case"}}},
              {"212", "Unit Price", {}},
              {"639", "Basis of Unit Price Code", {}},
              {"235", "Product/Service ID Qualifier", {{"BP", "Buyer's Part Number"}}},
              {"234", "Product/Service ID", {}}});
  PutSegment(kv.get(), "MSG", "Message Text", {{"933", "Free-Form Message Text", {}}});
  PutSegment(kv.get(), "CTT", "Transaction Totals", {{"354", "Number of Line Items", {}}});
  PutSegment(kv.get(), "SE", "Transaction Set Trailer",
             {{"96", "Number of Included Segments", {}}, {"329", "Transaction Set Control Number", {}}});
  PutSegment(kv.get(), "GE", "Functional Group Trailer",
             {{"97", "Number of Transaction Sets Included", {}}, {"28", "Group Control Number", {}}});
  PutSegment(kv.get(), "IEA", "Interchange Control Trailer",
             {{"I16", "Number of Included Functional Groups", {}}, {"I12", "Interchange Control Number", {}}});
  kv->Close();
}

}  // namespace translate::testutil

#endif  // TOVI_TESTING_DICTIONARY_FIXTURE_H_
