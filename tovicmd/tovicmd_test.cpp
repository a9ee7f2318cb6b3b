// Runs the built tovicmd with its data folder in a temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "store/store.h"
#include "testing/files.h"
#include "testing/manpage.h"

namespace {

using testfiles::ReadFile;

namespace fs = std::filesystem;

// What one run of the program gives back: status is its exit code, or -1 when the shell did not
// exit normally. err is stderr whole, and log is each stderr line with its leading date and time
// cut off.
struct Result {
  int status = -1;
  std::string out;
  std::vector<std::string> log;  // stderr entries without their date and time
  std::string err;
};

// Each test gets its own temporary folder as XDG_DATA_HOME, so the program's data folder is
// <temp>/brenmor/tovi and no test sees another's files.
class TovicmdTest : public ::testing::Test {
 protected:
  // Runs the program through the shell with stdin from /dev/null and stdout and stderr sent to
  // files in home_, then reads both back. Paths go inside single quotes, so they must contain
  // none.
  Result Run(const std::string& program = TOVICMD_PATH) {
    Result r;
    const std::string cmd = env_ + " '" + program + "' >'" + home_ + "/out' 2>'" + home_ + "/err' </dev/null";
    const int rc = std::system(cmd.c_str());
    // A shell that was killed by a signal gives -1, which no test expects.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadFile(home_ + "/out");
    r.err = ReadFile(home_ + "/err");
    // A log line is a date as digits and slashes, a blank, a time as digits and colons, a blank,
    // then the entry; the entry keeps its trailing blank.
    static const std::regex kEntry(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)$)");
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(line, m, kEntry)) << "log line: " << line;
      // A line that does not match has already failed the test above; it is still kept whole,
      // since a failed match leaves m empty, so the log comparison shows it.
      r.log.push_back(m.size() > 1 ? m[1].str() : line);
    }
    return r;
  }

  // scratch_ is declared first because members are initialised in declaration order and home_
  // reads scratch_.path().
  const testfiles::TempDir scratch_;
  const std::string home_ = scratch_.path();
  const std::string data_ = home_ + "/brenmor/tovi";
  // Not const, so a test can replace the environment between runs.
  std::string env_ = "XDG_DATA_HOME='" + home_ + "'";  // the environment the program runs in
};

using Lines = std::vector<std::string>;

// The first line of a run whose data folder holds no standards dictionary,
// with none installed beside the program.
std::string NoDictionaryLine(const std::string& data, const std::string& program = TOVICMD_PATH) {
  // Follows the program's own lookup: a program at X/bin/tovicmd gives X/share/tovi once bin/.. is
  // normalised.
  const fs::path share = (fs::path(program).parent_path() / "../share/tovi").lexically_normal();
  return "Warning: no standards dictionary in the data folder (" + data +
         "/edix125.kv) or installed with the programs (" + share.string() + "/edix125.kv) ";
}

TEST_F(TovicmdTest, WithoutSettingsRunsOnce) {
  Result r = Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Tovi Translator version 4.0.11\n\n");
  EXPECT_EQ(r.log, (Lines{NoDictionaryLine(data_), "Running single execution mode ",
                          "-- No files in the input folders. ", "Done. Files translated: 0, failed: 0. "}));
  EXPECT_TRUE(fs::is_directory(data_));
  EXPECT_FALSE(fs::exists(data_ + "/settings.ini")) << "the runner never writes the settings";
}

// Arguments never start a run: a run may delete the inputs of its maps.
TEST_F(TovicmdTest, ArgumentsAnswerWithoutRunning) {
  // The arguments, the expected exit status, a prefix that stdout must start with (an empty one
  // matches anything) and whether stderr starts with the usage text.
  struct Case {
    std::string args;
    int status;
    std::string out;
    bool usage_on_stderr;
  } cases[] = {
      {"--help", 0, "usage: tovicmd", false},
      {"--version", 0, "Tovi Translator version 4.0.11\n", false},
      {"--run", 2, "", true},
      {"--repeated extra", 2, "", true},
      {"--help extra", 2, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string out = home_ + "/out", err = home_ + "/err";
    // Built here rather than through Run because the arguments sit between the program and the
    // redirections. TOVICMD_PATH is joined to its neighbours at compile time, so it must be a
    // string literal.
    const std::string cmd = "XDG_DATA_HOME='" + home_ + "' '" TOVICMD_PATH "' " + c.args + " >'" + out + "' 2>'" +
                            err + "' </dev/null";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), c.status);
    // rfind(prefix, 0) == 0 holds exactly when the text starts with the prefix.
    EXPECT_EQ(ReadFile(out).rfind(c.out, 0), 0u) << ReadFile(out);
    EXPECT_EQ(ReadFile(err).rfind("usage: tovicmd", 0) == 0, c.usage_on_stderr) << ReadFile(err);
    // The same data_ is checked in every case; since none creates it, each case starts from the
    // same state.
    EXPECT_FALSE(fs::exists(data_)) << "nothing ran, so no data folder was made";
  }
}

// The manual page documents every option of --help, and no other.
TEST_F(TovicmdTest, ManualPageMatchesHelp) {
  const std::string help = home_ + "/help";
  ASSERT_EQ(std::system(("'" TOVICMD_PATH "' --help >'" + help + "'").c_str()), 0);
  const std::string page = manpage::Plain(ReadFile(TOVI_SOURCE_DIR "/tovicmd/tovicmd.1.in"));
  EXPECT_EQ(manpage::LongOptions(manpage::Sections(page, {"SYNOPSIS", "OPTIONS"})),
            manpage::LongOptions(ReadFile(help)));
  EXPECT_NE(page.find("SIGTERM"), std::string::npos);
}

// A data folder that can not be had ends the run before anything runs: the
// fixed sentence, then the folder when its place is known, then why.
TEST_F(TovicmdTest, DataFolderFailureNamesFolderAndReason) {
  // A regular file named brenmor where the folder belongs makes it impossible to create
  // brenmor/tovi.
  std::ofstream(home_ + "/brenmor") << "a file where the folder belongs";
  Result r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, (Lines{"Unable to access APPDATA folder. Contact support: " + data_ + ": create folder " + data_ +
                          ": not a directory"}));

  // Both variables are set but empty, and the program treats them as not defined.
  env_ = "XDG_DATA_HOME= HOME=";
  r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, (Lines{"Unable to access APPDATA folder. Contact support: neither $XDG_DATA_HOME nor $HOME is "
                          "defined"}));
}

TEST_F(TovicmdTest, MalformedSettingsEndWithStatusOne) {
  fs::create_directories(data_);
  // CRLF line ends; the blank second line is reported as missing '=', so blank lines are not
  // skipped.
  std::ofstream(data_ + "/settings.ini") << "execmode=0\r\n\r\ninterval=5\r\n";
  Result r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Tovi Translator version 4.0.11\n\n");
  EXPECT_EQ(r.log, (Lines{data_ + "/settings.ini: line 2: bad line format: missing '='"}));
}

TEST_F(TovicmdTest, SettingsOutOfRangeEndWithStatusOne) {
  fs::create_directories(data_);
  std::ofstream(data_ + "/settings.ini") << "execmode=1\r\ninterval=99999999999\r\n";
  Result r = Run();
  EXPECT_EQ(r.status, 1);
  // 99999999999 is too big both for the 0 to 525600 range and for a 32-bit int, yet the message is
  // the same.
  EXPECT_EQ(r.log, (Lines{data_ + "/settings.ini: line 2: interval=99999999999: not a whole number from 0 to 525600"}));
}

TEST_F(TovicmdTest, UndecodableMapDatabaseIsLoggedAndEndsWithStatusOne) {
  fs::create_directories(data_);
  {
    std::unique_ptr<store::Store> s;
    // Store::New and PutJSON give back a false value on success, hence ASSERT_FALSE.
    ASSERT_FALSE(store::Store::New(::fs::PosixFileSystem(), data_ + "/maps.kv", &s));
    // Groups is a string where a list is needed, so decoding the map fails and the run ends with
    // status 1.
    ASSERT_FALSE(s->PutJSON("broken", R"({"Groups":"not a list"})"));
    s->Close();
  }
  Result r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, (Lines{NoDictionaryLine(data_), "Failed with error current translation map not found: map broken: "
                                                   "json: [json.exception.type_error.302] type must be array, but is "
                                                   "string "}));
}

TEST_F(TovicmdTest, MapFailureIsLoggedAndEndsWithStatusThree) {
  fs::create_directories(data_);
  {
    std::unique_ptr<store::Store> s;
    ASSERT_FALSE(store::Store::New(::fs::PosixFileSystem(), data_ + "/maps.kv", &s));
    // The map's input folder does not exist: the run still finishes, counts one map that could not
    // run and ends with status 3.
    ASSERT_FALSE(s->PutJSON("m1", R"({"MapID":"m1","MapName":"Orders","InputDir":"/nonexistent/in"})"));
    s->Close();
  }
  Result r = Run();
  EXPECT_EQ(r.status, 3);  // cron and service managers see that something needs a look
  EXPECT_EQ(r.log, (Lines{NoDictionaryLine(data_), "Running single execution mode ",
                          "Map Orders --> Failed with error input folder does not exist: /nonexistent/in ",
                          "Done. Files translated: 0, failed: 0. Maps that could not run: 1. "}));
}

// A data folder without its own dictionary uses the one installed with the
// programs, <folder of the program>/../share/tovi, read-only and wherever
// the installation lies; the first line of the run says which one.
TEST_F(TovicmdTest, DictionaryOfTheDataFolderElseTheInstalledOne) {
  // A copy of the installation under home_, so the program's ../share/tovi is a folder the test
  // controls.
  const std::string bin = home_ + "/unpacked/usr/bin", share = home_ + "/unpacked/usr/share/tovi";
  fs::create_directories(bin);
  fs::create_directories(share);
  const std::string program = bin + "/tovicmd";
  fs::copy_file(TOVICMD_PATH, program);
  struct Case {
    bool own;
    bool installed;
    std::string want;
  } cases[] = {
      {true, true, "Using standards dictionary " + data_ + "/edix125.kv "},
      {false, true, "Using standards dictionary " + share + "/edix125.kv (installed with the programs) "},
      {false, false, NoDictionaryLine(data_, program)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    fs::create_directories(data_);
    // The cases share both folders, so each case removes both dictionaries first; the program has
    // made data_ already, but it is created here in case.
    fs::remove(data_ + "/edix125.kv");
    fs::remove(share + "/edix125.kv");
    // Empty files are enough: the first log line only says which file was chosen.
    if (c.own) std::ofstream(data_ + "/edix125.kv");
    if (c.installed) {
      std::ofstream(share + "/edix125.kv");
      // Read-only for everyone, so the run passes only if the installed dictionary is used without
      // write access.
      fs::permissions(share + "/edix125.kv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    Result r = Run(program);
    EXPECT_EQ(r.status, 0);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log[0], c.want);
    EXPECT_EQ(r.log[1], "Running single execution mode ");
  }
}

}  // namespace
