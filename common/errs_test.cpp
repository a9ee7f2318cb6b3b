#include "common/errs.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace errs {
namespace {

// A failure made about one path told of the name the user knows the file
// by; an error that is not a path error, or already has context, is left
// as it is.
TEST(ErrsTest, ForPathRetellsOnlyAPathError) {
  const Error err = PathError("write", "/out/.a.csv.tovi-tmp", ENOSPC);
  EXPECT_EQ(err.ForPath("/out/a.csv").Message(), "write /out/a.csv: no space left on device");
  EXPECT_TRUE(err.ForPath("/out/a.csv").Is(Kind::kIOError));
  EXPECT_EQ(err.ForPath("/out/a.csv").ForPath("/b").Message(), "write /b: no space left on device");
  for (const Error& other : {err.Context("map Orders"), Error::New("boom"), Error()}) {
    EXPECT_EQ(other.ForPath("/out/a.csv").Message(), other.Message());
  }
}

TEST(ErrsTest, PathErrorKindFollowsErrno) {
  struct Case {
    int errnum;
    Kind kind;
  } cases[] = {
      {ENOENT, Kind::kNotFound},  {ENOTDIR, Kind::kNotFound}, {EEXIST, Kind::kAlreadyExists},
      {EWOULDBLOCK, Kind::kBusy}, {ENOTSUP, Kind::kUnsupported}, {EIO, Kind::kIOError},
  };
  for (const Case& c : cases) EXPECT_EQ(PathError("open", "/x", c.errnum).kind(), c.kind) << c.errnum;
  EXPECT_EQ(PathError("open", "/x", ENOENT).Message(), "open /x: no such file or directory");
}

}  // namespace
}  // namespace errs
