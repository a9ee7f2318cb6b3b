// The record store against SQLite on the same work: put 100,000 JSON values
// of about 200 bytes, reopen, and get every key in random order. Prints one
// "ratio store.<phase>_vs_sqlite = <ours / SQLite's>" line per phase; each
// phase's time is the best of a few rounds.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/store.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;

// Each field starts at 1e300 so the first KeepBest takes any real time; the minimum is kept per
// field, so the best put and the best get may come from different rounds.
struct Times {
  double put = 1e300, reopen = 1e300, get = 1e300;
  void KeepBest(const Times& t) {
    put = std::min(put, t.put);
    reopen = std::min(reopen, t.reopen);
    get = std::min(get, t.get);
  }
};

struct Workload {
  std::vector<std::string> keys, values;
  std::vector<int> order;  // random order of the gets
};

// The fixed seed gives every run the same keys, values and get order. Each value is 140 random
// letters in JSON; for i = 5 it is 182 bytes.
Workload MakeWorkload() {
  Workload w;
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> letter('a', 'z');
  for (int i = 0; i < kRecords; i++) {
    w.keys.push_back("item#" + std::to_string(i));
    std::string text(140, ' ');
    for (char& c : text) c = static_cast<char>(letter(rng));
    w.values.push_back("{\"ID\":" + std::to_string(i) + ",\"Name\":\"item " + std::to_string(i) +
                       "\",\"Qty\":" + std::to_string(i % 97) + ",\"Text\":\"" + text + "\"}");
    w.order.push_back(i);
  }
  // The shuffle draws from the same generator after the letters, so the get order depends on the
  // values drawn before it.
  std::shuffle(w.order.begin(), w.order.end(), rng);
  return w;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void Die(const char* what, const std::string& detail) {
  std::fprintf(stderr, "bench_store: %s: %s\n", what, detail.c_str());
  std::exit(1);
}

// The put time leaves out opening the store. The reopen time covers opening and the key count
// check. The get time covers only the lookups.
Times RunKvo(const Workload& w, const std::string& path) {
  Times t;
  std::unique_ptr<store::Store> s;
  if (errs::Error err = store::Store::New(fs::PosixFileSystem(), path, &s)) Die("open", err.Message());
  auto start = Clock::now();
  for (int i = 0; i < kRecords; i++) {
    if (errs::Error err = s->PutJSON(w.keys[i], w.values[i])) Die("put", err.Message());
  }
  t.put = Seconds(start);
  // The store is closed and released before the same path is opened again, so the reopen reads
  // what the puts left on disk.
  s->Close();
  s.reset();

  start = Clock::now();
  if (errs::Error err = store::Store::New(fs::PosixFileSystem(), path, &s)) Die("reopen", err.Message());
  // This confirms that every put survived the reopen. A mismatch exits the program.
  if (s->LenKeys != kRecords) Die("reopen", "wrong key count");
  t.reopen = Seconds(start);

  std::string value;
  size_t bytes = 0;
  start = Clock::now();
  for (int i : w.order) {
    if (errs::Error err = s->GetBytes(w.keys[i], &value)) Die("get", err.Message());
    bytes += value.size();
  }
  t.get = Seconds(start);
  // Summing the sizes keeps the results of the get loop in use, and it fails the run if every
  // value came back empty.
  if (bytes == 0) Die("get", "no bytes");
  s->Close();
  return t;
}

void Exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  // SQLite may leave msg null, so an empty detail is passed instead.
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) Die(sql, msg ? msg : "");
}

sqlite3* OpenSQLite(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Die("sqlite open", sqlite3_errmsg(db));
  // Both settings are applied on every open, including the reopen that is timed.
  Exec(db, "PRAGMA synchronous=OFF");
  Exec(db, "PRAGMA journal_mode=WAL");
  return db;
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) Die(sql, sqlite3_errmsg(db));
  return st;
}

Times RunSQLite(const Workload& w, const std::string& path) {
  Times t;
  sqlite3* db = OpenSQLite(path);
  // CREATE TABLE fails if the table already exists, so each round needs a new file. main gives one
  // by putting the round number in the name.
  Exec(db, "CREATE TABLE kv(key TEXT PRIMARY KEY, value BLOB)");
  sqlite3_stmt* put = Prepare(db, "INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?)");
  auto start = Clock::now();
  for (int i = 0; i < kRecords; i++) {
    // SQLITE_STATIC makes SQLite use the strings without copying them, so w must outlive the step.
    // Both values are bound again before each step.
    sqlite3_bind_text(put, 1, w.keys[i].data(), static_cast<int>(w.keys[i].size()), SQLITE_STATIC);
    sqlite3_bind_blob(put, 2, w.values[i].data(), static_cast<int>(w.values[i].size()), SQLITE_STATIC);
    if (sqlite3_step(put) != SQLITE_DONE) Die("sqlite put", sqlite3_errmsg(db));
    sqlite3_reset(put);
  }
  t.put = Seconds(start);
  sqlite3_finalize(put);
  sqlite3_close(db);

  start = Clock::now();
  db = OpenSQLite(path);
  sqlite3_stmt* count = Prepare(db, "SELECT count(*) FROM kv");
  // The timed reopen ends only after a count over the whole table matches kRecords.
  if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int(count, 0) != kRecords) Die("sqlite count", "wrong");
  sqlite3_finalize(count);
  t.reopen = Seconds(start);

  sqlite3_stmt* get = Prepare(db, "SELECT value FROM kv WHERE key = ?");
  std::string value;
  size_t bytes = 0;
  start = Clock::now();
  for (int i : w.order) {
    sqlite3_bind_text(get, 1, w.keys[i].data(), static_cast<int>(w.keys[i].size()), SQLITE_STATIC);
    if (sqlite3_step(get) != SQLITE_ROW) Die("sqlite get", sqlite3_errmsg(db));
    // The blob pointer is only valid until the statement is reset, so the bytes are copied into
    // value first.
    const char* p = static_cast<const char*>(sqlite3_column_blob(get, 0));
    value.assign(p, static_cast<size_t>(sqlite3_column_bytes(get, 0)));
    bytes += value.size();
    sqlite3_reset(get);
  }
  t.get = Seconds(start);
  if (bytes == 0) Die("sqlite get", "no bytes");
  sqlite3_finalize(get);
  sqlite3_close(db);
  return t;
}

}  // namespace

int main() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "bench-store-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside tmpl's own buffer, so dir names the folder that was made.
  if (::mkdtemp(tmpl.data()) == nullptr) Die("mkdtemp", tmpl);
  const std::filesystem::path dir = tmpl;
  const Workload w = MakeWorkload();
  Times ours, peer;
  for (int round = 0; round < kRounds; round++) {
    std::string tag = std::to_string(round);
    // Each round runs our store and then SQLite on new files, so no round reuses a file from an
    // earlier one.
    ours.KeepBest(RunKvo(w, (dir / ("store" + tag + ".kv")).string()));
    peer.KeepBest(RunSQLite(w, (dir / ("peer" + tag + ".db")).string()));
  }
  std::filesystem::remove_all(dir);
  std::printf("store: put %.1f ms (sqlite %.1f), reopen %.1f ms (sqlite %.1f), get %.1f ms (sqlite %.1f)\n",
              ours.put * 1e3, peer.put * 1e3, ours.reopen * 1e3, peer.reopen * 1e3, ours.get * 1e3, peer.get * 1e3);
  // A ratio below 1 means our store was faster. For example, 80 ms against 100 ms prints 0.800.
  std::printf("ratio store.put_vs_sqlite = %.3f\n", ours.put / peer.put);
  std::printf("ratio store.reopen_vs_sqlite = %.3f\n", ours.reopen / peer.reopen);
  std::printf("ratio store.get_vs_sqlite = %.3f\n", ours.get / peer.get);
  return 0;
}
