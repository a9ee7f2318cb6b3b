/*
 * Tests the settings file's loading, saving and folder setup against the real POSIX file system,
 * inside a temporary folder that XDG_DATA_HOME points to. Most tests write settings.ini directly,
 * then check what a fresh SettingsFile loads, puts or saves, or the errors it returns. The fixture
 * saves HOME and XDG_DATA_HOME in SetUp and restores them in TearDown, so a test that changes or
 * unsets them does not affect later tests. The checks cover private folder modes, line parsing and
 * its limits, error messages that name the path and line, and byte-sorted CRLF output. They also
 * cover integer reading with clamping and the range checks on run settings.
 */
#include "settingsfile/settingsfile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "settingsfile/appdata.h"
#include "testing/files.h"

namespace settingsfile {
namespace {

// Runs every test in a fresh temporary folder that stands in for the user's
// application-data folder, never the real home.
class SettingsTest : public ::testing::Test {
 protected:
  // Both variables are saved before anything changes them, HOME included, because some tests
  // overwrite or unset it. The "share" folder is only named here, not created: appDataDir must
  // create it, as AppDataDirCreatesPrivateFolders checks.
  void SetUp() override {
    SaveEnv("XDG_DATA_HOME", &xdg_);
    SaveEnv("HOME", &home_);
    data_home_ = root_ / "share";
    setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
  }
  void TearDown() override {
    RestoreEnv("XDG_DATA_HOME", xdg_);
    RestoreEnv("HOME", home_);
  }

  // This must equal what appDataDir returns for orgName and productName;
  // AppDataDirCreatesPrivateFolders compares the two directly.
  std::string DataDir() const { return data_home_ + "/brenmor/tovi"; }
  std::string IniPath() const { return DataDir() + "/settings.ini"; }
  // Each call builds a new object, so a test sees only what is on disk and no records left by an
  // earlier SettingsFile.
  static SettingsFile Settings() { return SettingsFile(fs::PosixFileSystem(), orgName, productName, "settings.ini"); }

  // appDataDir first creates the folders the file goes in, and the assertion stops the test if
  // that fails. The loops below call this once per case, so each case starts from its own content.
  void WriteIni(const std::string& content) {
    std::string dir;
    ASSERT_FALSE(appDataDir(fs::PosixFileSystem(), orgName, productName, &dir));
    testfiles::WriteFile(IniPath(), content);
  }
  std::string ReadIni() const { return testfiles::ReadFile(IniPath()); }

  const testfiles::TempDir root_;
  std::string data_home_;

 private:
  // The set flag tells an unset variable apart from one set to an empty string, so RestoreEnv can
  // unset it instead of leaving it set but empty.
  struct SavedEnv {
    bool set = false;
    std::string value;
  };
  static void SaveEnv(const char* name, SavedEnv* saved) {
    const char* v = std::getenv(name);
    saved->set = v != nullptr;
    if (v != nullptr) saved->value = v;
  }
  static void RestoreEnv(const char* name, const SavedEnv& saved) {
    if (saved.set) {
      setenv(name, saved.value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  SavedEnv xdg_, home_;
};

// This returns 0 when stat fails, so for a missing path both S_ISDIR and the 0700 comparison fail
// instead of reading an uninitialised struct.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

TEST_F(SettingsTest, AppDataDirCreatesPrivateFolders) {
  std::string dir;
  errs::Error err = appDataDir(fs::PosixFileSystem(), orgName, productName, &dir);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(dir, DataDir());
  // Every created level can be entered by its owner and nobody else.
  for (const std::string& p : {data_home_, data_home_ + "/brenmor", DataDir()}) {
    EXPECT_TRUE(S_ISDIR(ModeOf(p))) << p;
    // Masking with 0777 keeps only the permission bits and drops the file-type bits that S_ISDIR
    // tested.
    EXPECT_EQ(ModeOf(p) & 0777, 0700u) << p;
  }
  // An existing folder is no failure.
  EXPECT_FALSE(appDataDir(fs::PosixFileSystem(), orgName, productName, &dir));
}

// An empty XDG_DATA_HOME is handled like an unset one: both cases fall back to HOME plus
// ".local/share". With HOME unset as well, appDataDir fails and clears its output ("stale" becomes
// ""), and Load and Location fail with it.
TEST_F(SettingsTest, AppDataDirFallsBackToHome) {
  std::string dir;
  for (bool set_empty : {true, false}) {
    if (set_empty) {
      setenv("XDG_DATA_HOME", "", 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    setenv("HOME", root_.path().c_str(), 1);
    ASSERT_FALSE(appDataDir(fs::PosixFileSystem(), "org", "prod", &dir));
    EXPECT_EQ(dir, root_ / ".local/share/org/prod");
    EXPECT_TRUE(S_ISDIR(ModeOf(dir)));
  }
  unsetenv("HOME");
  dir = "stale";
  EXPECT_TRUE(appDataDir(fs::PosixFileSystem(), "org", "prod", &dir));
  EXPECT_EQ(dir, "");
  std::string ini;
  EXPECT_TRUE(Settings().Load());
  EXPECT_TRUE(Settings().Location(&ini));
}

// A plain file named like the org folder blocks folder creation. The error still fills in the
// intended path. Put only changes memory and succeeds, while Save fails.
TEST_F(SettingsTest, AppDataDirFailsWhereAFileBlocksTheFolder) {
  ASSERT_EQ(mkdir(data_home_.c_str(), 0700), 0);
  std::ofstream(data_home_ + "/brenmor") << "x";
  std::string dir;
  errs::Error err = appDataDir(fs::PosixFileSystem(), orgName, productName, &dir);
  ASSERT_TRUE(err);
  EXPECT_EQ(dir, DataDir());
  EXPECT_NE(err.Message().find("not a directory"), std::string::npos) << err.Message();
  // Saving there fails the same way.
  SettingsFile s = Settings();
  ASSERT_FALSE(s.Put("a", "1"));
  EXPECT_TRUE(s.Save());
}

// A missing file is not an error and leaves no records. Location gives the path whether or not the
// file exists.
TEST_F(SettingsTest, MissingFileLoadsNothing) {
  SettingsFile s = Settings();
  EXPECT_FALSE(s.Load());
  EXPECT_TRUE(s.Records().empty());
  std::string path;
  ASSERT_FALSE(s.Location(&path));
  EXPECT_EQ(path, IniPath());
}

// This gives the local calendar date; tm_year counts from 1900 and tm_mon from 0, hence the
// offsets.
Date Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Lines end at LF, with an optional CR before it. Blanks are trimmed around the key and the value,
// and the first '=' splits them. A later duplicate replaces an earlier one. Text between '|' and
// the next '|' or '=' is a date. The dated case " note |" keeps "note " because only the whole key
// part is trimmed.
TEST_F(SettingsTest, ReadingLines) {
  const Date jan31{2015, 1, 31};
  struct Case {
    const char* name;
    std::string content;
    Table want;
  } cases[] = {
      {"crlf", "execmode=1\r\ninterval=5\r\n", {{"execmode", {"1"}}, {"interval", {"5"}}}},
      {"lf only", "execmode=1\ninterval=5\n", {{"execmode", {"1"}}, {"interval", {"5"}}}},
      {"no final break", "execmode=1\r\ninterval=5", {{"execmode", {"1"}}, {"interval", {"5"}}}},
      {"empty file", "", {}},
      {"blanks around", " execmode \t= 1 \r\n", {{"execmode", {"1"}}}},
      {"value with =", "a=b=c\n", {{"a", {"b=c"}}}},
      {"empty value", "interval=\n", {{"interval", {""}}}},
      {"later wins", "a=1\na=2\n", {{"a", {"2"}}}},
      {"lone CR stays inside", "a=b\rc\n", {{"a", {"b\rc"}}}},
      {"dated", "note|2015-01-31=x\r\n", {{"note", {"x", jan31}}}},
      {"second bar ends the date", "note|2015-01-31|more=x\n", {{"note", {"x", jan31}}}},
      {"key not trimmed again", " note |2015-01-31=x\n", {{"note ", {"x", jan31}}}},
      {"leap day", "d|2016-02-29=x\n", {{"d", {"x", Date{2016, 2, 29}}}}},
  };
  for (const Case& c : cases) {
    WriteIni(c.content);
    SettingsFile s = Settings();
    errs::Error err = s.Load();
    EXPECT_FALSE(err) << c.name << ": " << err.Message();
    EXPECT_EQ(s.Records(), c.want) << c.name;
  }
}

// Each line has an unreadable date: a day that does not exist in 2015, month 13, a two-digit year,
// no date at all, or wrong field widths. Each becomes today's date. Accepting the date taken
// before or after Load keeps the test stable across midnight.
TEST_F(SettingsTest, UnreadableDateBecomesToday) {
  for (const char* line : {"d|2015-02-29=x", "d|2015-13-01=x", "d|15-01-31=x", "d|=x",
                           "d|2015-1-031=x"}) {
    WriteIni(line);
    Date before = Today();
    SettingsFile s = Settings();
    ASSERT_FALSE(s.Load()) << line;
    const Record* rec = s.Find("d");
    ASSERT_NE(rec, nullptr) << line;
    ASSERT_TRUE(rec->date.has_value()) << line;
    EXPECT_TRUE(*rec->date == before || *rec->date == Today()) << line;
  }
}

// A line that can not be read fails the load with the file and the line's
// number in front of the reason, so that the user can find it.
TEST_F(SettingsTest, LineWithoutSeparatorFailsTheLoad) {
  // An empty line also lacks '='. Lines are counted from 1, whether they end in CRLF or LF, and a
  // last line without a break still counts.
  struct Case {
    const char* content;
    int line;
  } cases[] = {{"a=1\r\n\r\nb=2\r\n", 2}, {"a=1\n\nb=2\n", 2}, {"\n", 1}, {"a=1\nnoequals\n", 2},
               {"a=1\nnoequals", 2},         {"a=1\r\nb=2\r\nc\r\n", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    WriteIni(c.content);
    SettingsFile s = Settings();
    // This record is put before the failing Load so the check below can show that records already
    // present survive it.
    ASSERT_FALSE(s.Put("kept", "1"));
    errs::Error err = s.Load();
    EXPECT_TRUE(err.Is(errs::Kind::kInvalidData));
    EXPECT_EQ(err.Message(), IniPath() + ": line " + std::to_string(c.line) + ": bad line format: missing '='");
    // A failed load adds nothing, not even the lines before the bad one.
    EXPECT_EQ(s.Records(), (Table{{"kept", {"1"}}}));
  }
}

TEST_F(SettingsTest, LineLengthLimit) {
  // "k=" and the value make a line of exactly the limit.
  std::string longest = "k=" + std::string(kMaxLineBytes - 2, 'v');
  for (const std::string& content : {longest, longest + "\n", longest + "\r\n"}) {
    WriteIni(content);
    SettingsFile s = Settings();
    ASSERT_FALSE(s.Load());
    EXPECT_EQ(s.Find("k")->value.size(), kMaxLineBytes - 2);
  }
  struct Case {
    std::string content;
    int line;
  } cases[] = {{longest + "v", 1},
               {longest + "v\r\n", 1},
               {"a=1\n" + longest + "vv\n", 2},
               {longest + std::string(100000, 'v') + "\n", 1}};
  for (const Case& c : cases) {
    WriteIni(c.content);
    SettingsFile s = Settings();
    EXPECT_EQ(s.Load().Message(), IniPath() + ": line " + std::to_string(c.line) + ": " + kLineTooLong);
    EXPECT_TRUE(s.Records().empty());
  }
}

// The message starts with "read" and the path and has no line number: the failure comes from
// reading the file, not from parsing a line.
TEST_F(SettingsTest, UnreadableFileFails) {
  ASSERT_FALSE(fs::PosixFileSystem()->CreateFolders(IniPath()));  // a folder where the file should be
  SettingsFile s = Settings();
  errs::Error err = s.Load();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "read " + IniPath() + ": is a directory");
}

// Save writes CRLF after every line, including the last, and creates the data folder with mode
// 0700.
TEST_F(SettingsTest, FirstSaveWritesTheDefaultsExactly) {
  SettingsFile s = Settings();
  ASSERT_FALSE(s.Load());
  ASSERT_FALSE(s.Put(keyExecMode, "0"));
  ASSERT_FALSE(s.Put(keyInterval, "5"));
  ASSERT_FALSE(s.Save());
  EXPECT_EQ(ReadIni(), "execmode=0\r\ninterval=5\r\n");
  EXPECT_EQ(ModeOf(DataDir()) & 0777, 0700u);
}

// Records are ordered by the raw bytes of their keys. 'Z' (0x5A) sorts before every lowercase
// letter, and the UTF-8 key starting with byte 0xC3 sorts after all ASCII. "note" is a prefix of
// "note2", so it comes first even though its line continues with '|' (0x7C), which is above '2'
// (0x32). A value may hold '|' and '='; only the first '=' splits.
TEST_F(SettingsTest, RoundTripKeepsOtherRecordsAndSortsByBytes) {
  WriteIni(
      "zeta=1\nexecmode=1\ninterval=5\nnote|2015-01-31=x\n\xC3\xA9t\xC3\xA9=summer\nZ=upper\n");
  SettingsFile s = Settings();
  ASSERT_FALSE(s.Load());
  ASSERT_FALSE(s.Put(keyInterval, "7"));
  ASSERT_FALSE(s.Put("note2", "a|b=c"));
  ASSERT_FALSE(s.Save());
  const std::string want =
      "Z=upper\r\nexecmode=1\r\ninterval=7\r\nnote|2015-01-31=x\r\nnote2=a|b=c\r\nzeta=1\r\n"
      "\xC3\xA9t\xC3\xA9=summer\r\n";
  EXPECT_EQ(ReadIni(), want);

  // Read back, the same table; saved again, the same bytes, and no
  // temporary file is left behind.
  SettingsFile again = Settings();
  ASSERT_FALSE(again.Load());
  EXPECT_EQ(again.Records(), s.Records());
  ASSERT_FALSE(again.Save());
  EXPECT_EQ(ReadIni(), want);
  // Names starting with '.' are skipped, which drops "." and ".."; only settings.ini may remain,
  // so no temporary file is left by Save.
  std::vector<std::string> names;
  DIR* d = opendir(DataDir().c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(d);
  EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});
}

// Keys may not be empty or hold '|', '=', CR or LF, since each would change how the line is read
// back. Values may not hold CR or LF. A refused Put leaves the record as it was.
TEST_F(SettingsTest, PutRefusesKeysAndValuesThatBreakTheFormat) {
  SettingsFile s = Settings();
  ASSERT_FALSE(s.Put("a", "1"));
  for (const char* key : {"", "a|b", "a=b", "a\rb", "a\nb"}) {
    EXPECT_EQ((s.Put(key, "2")).Message(), ErrInvalidKey.Message()) << key;
  }
  for (const char* value : {"x\ny", "x\r", "\n"}) {
    EXPECT_EQ((s.Put("a", value)).Message(), ErrInvalidValue.Message()) << value;
  }
  EXPECT_EQ(s.Records(), (Table{{"a", {"1"}}}));
  // Putting a loaded dated record replaces it, date and all.
  WriteIni("a|2015-01-31=1\n");
  ASSERT_FALSE(s.Load());
  ASSERT_TRUE(s.Find("a")->date.has_value());
  ASSERT_FALSE(s.Put("a", "3"));
  EXPECT_EQ(*s.Find("a"), (Record{"3", std::nullopt}));
}

// GetInt accepts one optional sign followed by digits only; anything else gives 0, including a
// leading blank in a value put directly. Values beyond the int32 range clamp to its limits, and
// -2147483647 - 1 is the int32 minimum.
TEST_F(SettingsTest, GetInt) {
  struct Case {
    const char* value;
    int32_t want;
  } cases[] = {
      {"0", 0},
      {"", 0},
      {"abc", 0},
      {"-3", -3},
      {"+7", 7},
      {"007", 7},
      {"1 2", 0},
      {"1.5", 0},
      {"12a", 0},
      {"-", 0},
      {"+", 0},
      {"--1", 0},
      {" 5", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -2147483647 - 1},
      {"99999999999999999999999999999", 2147483647},
      {"-99999999999999999999999999999", -2147483647 - 1},
  };
  SettingsFile s = Settings();
  EXPECT_EQ(GetInt(keyInterval, s), 0);  // absent
  for (const Case& c : cases) {
    ASSERT_FALSE(s.Put(keyInterval, c.value));
    EXPECT_EQ(GetInt(keyInterval, s), c.want) << "'" << c.value << "'";
  }
  // Blanks around a loaded value are gone before it is read.
  WriteIni("execmode = 1\r\n");
  ASSERT_FALSE(s.Load());
  EXPECT_EQ(GetInt(keyExecMode, s), 1);
}

// Valid values are execmode 0 to 1 and interval 0 to 525600. An absent key and an empty value both
// read as 0. Errors name the line of the record that is read, which is the last one for a
// duplicated key.
TEST_F(SettingsTest, RunSettingsInRange) {
  struct Case {
    std::string ini;
    int32_t exec_mode;
    int32_t interval;
  } good[] = {
      {"", 0, 0},
      {"execmode=0\r\ninterval=5\r\n", 0, 5},
      {"execmode=1\r\ninterval=0\r\n", 1, 0},  // passes one after the other
      {"execmode = 1\ninterval=+15\n", 1, 15},
      {"interval=\r\nzeta=x\r\n", 0, 0},  // an empty value is as none
      {"interval=525600\r\n", 0, 525600},
      {"interval=abc\r\ninterval=7\r\n", 0, 7},  // the later line wins
  };
  for (const Case& c : good) {
    WriteIni(c.ini);
    SettingsFile s = Settings();
    ASSERT_FALSE(s.Load());
    RunSettings run;
    EXPECT_FALSE(ReadRunSettings(s, &run)) << c.ini;
    EXPECT_EQ(run.exec_mode, c.exec_mode) << c.ini;
    EXPECT_EQ(run.interval, c.interval) << c.ini;
  }
  struct Bad {
    std::string ini;
    std::string message;  // after the file's path
  } bad[] = {
      {"interval=abc\r\n", ": line 1: interval=abc: not a whole number from 0 to 525600"},
      {"execmode=0\r\ninterval=99999999999\r\n",
       ": line 2: interval=99999999999: not a whole number from 0 to 525600"},
      {"interval=-3\r\n", ": line 1: interval=-3: not a whole number from 0 to 525600"},
      {"interval=525601\r\n", ": line 1: interval=525601: not a whole number from 0 to 525600"},
      {"interval=1.5\r\n", ": line 1: interval=1.5: not a whole number from 0 to 525600"},
      {"a=1\r\nexecmode=5\r\n", ": line 2: execmode=5: not a whole number from 0 to 1"},
      {"execmode=yes\r\n", ": line 1: execmode=yes: not a whole number from 0 to 1"},
  };
  for (const Bad& c : bad) {
    WriteIni(c.ini);
    SettingsFile s = Settings();
    ASSERT_FALSE(s.Load());
    // The run settings start at nonzero values so the check below can show that a failed read
    // leaves the interval unchanged.
    RunSettings run{1, 9};
    const errs::Error err = ReadRunSettings(s, &run);
    EXPECT_TRUE(err.Is(errs::Kind::kInvalidData)) << c.ini;
    EXPECT_EQ(err.Message(), IniPath() + c.message);
    EXPECT_EQ(run.interval, 9) << "left alone";
  }
  // A value put by the program has no line.
  SettingsFile s = Settings();
  // Because this record comes from Put, not from a line, the message has the path and key=value
  // but no line number.
  ASSERT_FALSE(s.Put(keyExecMode, "2"));
  RunSettings run;
  EXPECT_EQ(ReadRunSettings(s, &run).Message(), IniPath() + ": execmode=2: not a whole number from 0 to 1");
}

// AtPath uses the given path instead of the data folder. The "elsewhere" folder does not exist in
// the fresh temporary root, so Save must create it before writing.
TEST_F(SettingsTest, ExplicitPath) {
  std::string path = root_ / "elsewhere/my.ini";
  SettingsFile s = SettingsFile::AtPath(fs::PosixFileSystem(), path);
  ASSERT_FALSE(s.Put("k", "v"));
  ASSERT_FALSE(s.Save());
  SettingsFile back = SettingsFile::AtPath(fs::PosixFileSystem(), path);
  ASSERT_FALSE(back.Load());
  EXPECT_EQ(back.Records(), s.Records());
}

}  // namespace
}  // namespace settingsfile
