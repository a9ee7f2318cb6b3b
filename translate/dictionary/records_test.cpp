#include "translate/dictionary/records.h"

#include <gtest/gtest.h>

#include "store/json.h"
#include "testing/fields.h"

namespace translate {
namespace {

// The dictionary compiler writes these records and older files hold them
// in this form: members in this order, numbers as numbers.
TEST(RecordsTest, StoredForm) {
  EXPECT_EQ(store::MarshalRecord(EdiSegm{"N1", "Name"}), R"({"SegmID":"N1","SegmName":"Name"})");
  EXPECT_EQ(store::MarshalRecord(EdiElem{2, "93", "N1", "Name"}),
            R"({"CountID":2,"ElemID":"93","SegmID":"N1","ElemName":"Name"})");
  EXPECT_EQ(store::MarshalRecord(EdiDef{"98_ST", "98", "ST", "Ship To"}),
            R"({"DefID":"98_ST","ElemID":"98","Code":"ST","Definition":"Ship To"})");
  EXPECT_EQ(store::MarshalRecord(EdiSubelem{1, "235", "C003", "Qualifier"}),
            R"({"CountID":1,"SubelemID":"235","ElemID":"C003","SubelemName":"Qualifier"})");
}

template <class R>
class StoredFieldsTest : public ::testing::Test {};
using StoredTypes = ::testing::Types<EdiSegm, EdiElem, EdiDef, EdiSubelem>;
TYPED_TEST_SUITE(StoredFieldsTest, StoredTypes);

TYPED_TEST(StoredFieldsTest, EveryFieldRoundTrips) { testfields::ExpectEveryFieldRoundTrips<TypeParam>(); }

}  // namespace
}  // namespace translate
