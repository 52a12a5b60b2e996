// The table engine against SQLite on the work the system does with OPERACIONES: 100,000
// operations (500 holders of 200), tag PRIMERO. Both sides get the same data, the same key,
// prepared statements on the SQLite side, WAL with synchronous=FULL: the engine syncs every
// change before it returns (records and count, then index), and FULL is SQLite's mode that
// syncs every commit, so both pay for the same durability. Prints microseconds per operation,
// system calls per operation for the engine, and engine / SQLite ratios (goal: every ratio at most
// 1), then open + seek + close at 100,000 records over the same at 1,000 (goal: at most 1.5).
// Figures only; nothing passes or fails.
//
// Usage: motor_bench [directory]   (default: a new directory under $TMPDIR or /tmp)

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "xbase/engine.h"
#include "xbase/fault.h"

namespace {

using Clock = std::chrono::steady_clock;

// These two set the random range as well as the table size: 500 holders of 200 make records 1 to
// 100,000, and the write comparison draws its record numbers from that product. The read
// comparison requires exactly kPerHolder rows for each holder.
constexpr int kHolders = 500;
constexpr int kPerHolder = 200;
// The holder comes first in the key, so a seek on the id alone lands on that holder's first
// operation, with the rest following by security, date and order number. The SQLite index lists
// the same columns in the same sequence.
constexpr const char* kKey = "idtitular+descrip+DTOS(fecha)+STR(n_orden,4)+operac";
// Each code is padded to three characters, the width of the operac field, so both sides store the
// same text.
constexpr const char* kCodes[] = {"ADQ", "TRS", "VD ", "ACL", "DA "};
constexpr const char* kSecurities[] = {"TELEFONICA",
                                       "REPSOL YPF",
                                       "ENDESA",
                                       "IBERDROLA",
                                       "BBVA",
                                       "SANTANDER CENTRAL HISPANO",
                                       "ARGENTARIA",
                                       "GAS NATURAL",
                                       "UNION FENOSA",
                                       "ACERINOX",
                                       "ALTADIS",
                                       "AMADEUS",
                                       "TERRA NETWORKS",
                                       "SOL MELIA",
                                       "ZELTIA",
                                       "FCC",
                                       "ACS"};

// One row, as both sides receive it. fecha is YYYYMMDD text, so sorting it as text in SQLite gives
// date order. The engine is handed pointers into this struct, so an Operation has to outlive the
// append call that uses it.
struct Operation {
  std::string idtitular, descrip, operac, fecha;
  int32_t n_orden;
  double ntitul_1, importe, ntitul_2, valor;
};

// Makes a distinct 19-character id, the full width of idtitular, so a seek needs no padding.
// Holder 61 gives month 02, day 06, then 13, 01, 01 and 00427: "1999020613010100427". The minute
// and second pairs, h % 60 and h / 60, identify h by themselves while h is below 6,000. Ids do not
// grow with h.
std::string HolderId(int h) {
  char id[32];
  std::snprintf(id, sizeof id, "%4.4u%2.2u%2.2u%2.2u%2.2u%2.2u%5.5u", 1999u, 1u + h % 12,
                1u + h % 28, static_cast<unsigned>(h % 24), static_cast<unsigned>(h % 60),
                static_cast<unsigned>(h / 60), static_cast<unsigned>(h * 7 % 100000));
  return id;
}

// Takes its random values from the caller's generator, so the result depends on how many draws
// came before. Security and date are random, so a holder's records are stored out of key order and
// reading them by tag moves around the table.
Operation MakeOperation(int holder, int k, std::mt19937& rng) {
  Operation op;
  op.idtitular = HolderId(holder);
  op.descrip = kSecurities[rng() % (sizeof kSecurities / sizeof *kSecurities)];
  op.operac = kCodes[rng() % 5];
  char date[16];
  // Days stop at 28, so each date exists in whichever month is drawn.
  std::snprintf(date, sizeof date, "%04d%02d%02d", 1990 + static_cast<int>(rng() % 10),
                1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
  op.fecha = date;
  // Order numbers start at 1 and must fit the four digits of the n_orden field. The append
  // comparison goes highest: k = 200 + 2,099 gives 2300.
  op.n_orden = k + 1;
  op.ntitul_1 = static_cast<double>(rng() % 100000) / 10.0;
  op.importe = static_cast<double>(rng() % 100000000) / 100.0;
  op.ntitul_2 = static_cast<double>(rng() % 1000);
  op.valor = static_cast<double>(rng() % 1000000) / 100.0;
  return op;
}

// The seed is fixed and holders are generated in turn, so MakeData(5) returns the same 1,000
// operations that begin MakeData(500). The small table is therefore a true subset of the big one.
std::vector<Operation> MakeData(int holders) {
  std::mt19937 rng(1999);
  std::vector<Operation> ops;
  for (int h = 0; h < holders; ++h) {
    for (int k = 0; k < kPerHolder; ++k) ops.push_back(MakeOperation(h, k, rng));
  }
  return ops;
}

// ---------------------------------------------------------------- the engine

xbase::Engine& E() { return xbase::Engine::Instance(); }

// Ends the run at the first engine call that fails, since later figures would time work that was
// not done. It also runs inside the timed calls, where on success it costs one test.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s failed: %s\n", what, E().LastError().c_str());
    std::exit(1);
  }
}

void BuildEngineTable(const std::string& path, const std::vector<Operation>& ops) {
  xbase::Engine& e = E();
  std::vector<xbase::FieldSpec> fields = {
      {"idtitular", 'C', 19, 0}, {"descrip", 'C', 30, 0},  {"operac", 'C', 3, 0},
      {"fecha", 'D', 8, 0},      {"n_orden", 'N', 4, 0},   {"ntitul_1", 'N', 15, 4},
      {"importe", 'N', 15, 2},   {"ntitul_2", 'N', 15, 4}, {"valor", 'N', 15, 2}};
  Check(e.CreateTable(path, fields), "create table");
  Check(e.Open(path, "build", xbase::kModeExclusive) > 0, "open");
  // A thousand records per change: every change is synced, and the building is not measured.
  constexpr size_t kPerBatch = 1000;
  for (size_t first = 0; first < ops.size(); first += kPerBatch) {
    // Holds names, kinds and pointers, with the pointers aimed at the elements of ops, so ops must
    // not change until AppendRecords returns.
    std::vector<xbase::Engine::FieldValue> values;
    for (size_t i = first; i < std::min(ops.size(), first + kPerBatch); ++i) {
      const Operation& op = ops[i];
      // The batch is one flat list, nine values after nine values. A full batch of 1,000 records
      // is 9,000 entries, and the 9 given to AppendRecords tells it where each record ends.
      values.insert(values.end(), {{"idtitular", xbase::kKindText, op.idtitular.c_str()},
                                   {"descrip", xbase::kKindText, op.descrip.c_str()},
                                   {"operac", xbase::kKindText, op.operac.c_str()},
                                   {"fecha", xbase::kKindText, op.fecha.c_str()},
                                   {"n_orden", xbase::kKindInteger, &op.n_orden},
                                   {"ntitul_1", xbase::kKindDouble, &op.ntitul_1},
                                   {"importe", xbase::kKindDouble, &op.importe},
                                   {"ntitul_2", xbase::kKindDouble, &op.ntitul_2},
                                   {"valor", xbase::kKindDouble, &op.valor}});
    }
    Check(e.AppendRecords(values, 9) == xbase::kAppendOk, "append");
  }
  // The tag is made once all the records are in, so the index is built in one pass and not updated
  // batch by batch. The SQLite table is built in the same order.
  Check(e.CreateTag("", "PRIMERO", kKey, 1, false, ".NOT.DELETED()"), "create tag");
  e.Close();
}

// ---------------------------------------------------------------- SQLite

void Sql(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error);
    std::exit(1);
  }
}

// The caller owns the statement and must finalize it before closing the connection: sqlite3_close
// refuses to close while a statement is still alive.
sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite prepare: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  return s;
}

sqlite3* OpenSql(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    std::fprintf(stderr, "sqlite open failed\n");
    std::exit(1);
  }
  // synchronous belongs to the connection and is not kept in the file, so it has to be set at each
  // open. WAL mode is stored in the database, which is why BuildSqlTable sets it just once.
  Sql(db, "PRAGMA synchronous=FULL");
  return db;
}

// The nine placeholders follow the column order of CREATE TABLE, and BindOperation fills them by
// position. A change to one of the three needs the other two changed with it.
constexpr const char* kInsertSql = "INSERT INTO operaciones VALUES (?,?,?,?,?,?,?,?,?)";
// The counterpart of the engine's seek: the first row at or after the given holder. The ORDER BY
// matches the index column for column, so SQLite can take one index entry without sorting.
constexpr const char* kSeekSql =
    "SELECT rowid FROM operaciones WHERE idtitular >= ? "
    "ORDER BY idtitular, descrip, fecha, n_orden, operac LIMIT 1";
// Rows come back in the engine's tag order. The read loop relies on the column positions: 0 to 3
// are text, 4 is the integer and 5 to 8 are doubles.
constexpr const char* kReadSql =
    "SELECT idtitular, descrip, operac, fecha, n_orden, ntitul_1, importe, ntitul_2, valor "
    "FROM operaciones WHERE idtitular = ? ORDER BY idtitular, descrip, fecha, n_orden, operac";
constexpr const char* kUpdateSql = "UPDATE operaciones SET importe = ? WHERE rowid = ?";

// SQLITE_TRANSIENT makes SQLite copy each text at once. The append comparison needs that, because
// it binds a temporary Operation that is gone before sqlite3_step runs.
void BindOperation(sqlite3_stmt* s, const Operation& op) {
  sqlite3_bind_text(s, 1, op.idtitular.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, op.descrip.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 3, op.operac.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 4, op.fecha.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 5, op.n_orden);
  sqlite3_bind_double(s, 6, op.ntitul_1);
  sqlite3_bind_double(s, 7, op.importe);
  sqlite3_bind_double(s, 8, op.ntitul_2);
  sqlite3_bind_double(s, 9, op.valor);
}

void BuildSqlTable(const std::string& path, const std::vector<Operation>& ops) {
  sqlite3* db = OpenSql(path);
  Sql(db, "PRAGMA journal_mode=WAL");
  Sql(db,
      "CREATE TABLE operaciones (idtitular TEXT, descrip TEXT, operac TEXT, fecha TEXT, "
      "n_orden INTEGER, ntitul_1 REAL, importe REAL, ntitul_2 REAL, valor REAL)");
  // A single transaction around all the inserts costs one commit; without it each row would be
  // committed and synced separately.
  Sql(db, "BEGIN");
  sqlite3_stmt* insert = Prepare(db, kInsertSql);
  for (const Operation& op : ops) {
    BindOperation(insert, op);
    sqlite3_step(insert);
    // A statement that has been stepped must be reset before it can take new values.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Sql(db, "COMMIT");
  Sql(db, "CREATE INDEX primero ON operaciones (idtitular, descrip, fecha, n_orden, operac)");
  sqlite3_close(db);
}

// ---------------------------------------------------------------- measuring

struct Figure {
  double us = 0;
  double calls = 0;  // engine system calls per operation
};

// Runs ours(i) and theirs(i) for i in [0, n) in seven alternating rounds, after a warm-up of a
// tenth of n each. Each side's figure is its median round, in microseconds per call (this
// machine's neighbours make single rounds noisy, and alternating lets both sides meet the same
// noise), with the engine's system calls per call.
std::pair<Figure, Figure> Compare(int n, const std::function<void(int)>& ours,
                                  const std::function<void(int)>& theirs) {
  // The warm-up fills caches before timing starts. For n = 2100 it makes 211 calls on each side,
  // numbered 0 to 210, and the first measured round starts again from 0.
  for (int i = 0; i < n / 10 + 1; ++i) ours(i);
  for (int i = 0; i < n / 10 + 1; ++i) theirs(i);
  constexpr int kRounds = 7;
  // For n = 2100 a round is 300 calls; for n = 7 it is one. The floor of 1 keeps a small n from
  // giving empty rounds and a division by zero.
  const int per_round = std::max(1, n / kRounds);
  std::vector<double> a, b;
  int64_t calls = 0;
  int done = 0;
  for (int r = 0; r < kRounds; ++r) {
    const int64_t before = xbase::OsCallCount();
    auto start = Clock::now();
    for (int i = 0; i < per_round; ++i) ours(done + i);
    a.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                per_round);
    // Counted before theirs runs, so the figure covers just the engine's half of the round.
    calls += xbase::OsCallCount() - before;
    start = Clock::now();
    for (int i = 0; i < per_round; ++i) theirs(done + i);
    b.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                per_round);
    // Moves the call number on, so no measured round repeats the arguments of an earlier one, and
    // both sides get the same numbers in the same round.
    done += per_round;
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  // Index 3 of seven sorted rounds is the median time. System calls are averaged over all measured
  // calls instead, and SQLite's are left at 0 because the counter belongs to the engine.
  return {Figure{a[kRounds / 2], static_cast<double>(calls) / done}, Figure{b[kRounds / 2], 0}};
}

void Print(const char* what, const Figure& ours, const Figure& sqlite) {
  std::printf("%-44s %10.2f %10.2f %8.3f %10.1f\n", what, ours.us, sqlite.us, ours.us / sqlite.us,
              ours.calls);
}

void EngineOpenSeekClose(const std::string& path, int holders, int i) {
  xbase::Engine& e = E();
  Check(e.Open(path, "operaciones", xbase::kModeShared) > 0, "open");
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  // Multiplying by 7919, which shares no factor with 500 or 5, scatters the lookups yet reaches
  // each holder before repeating: with 500 holders, i = 1 gives 419 and i = 2 gives 338. The order
  // must be set first, as the seek uses the tag's key.
  Check(e.Seek(HolderId(i * 7919 % holders)), "seek");
  e.Close();
}

void SqlOpenSeekClose(const std::string& path, int holders, int i) {
  sqlite3* db = OpenSql(path);
  // A new connection has no prepared statements, so preparing this one is part of the cost being
  // timed.
  sqlite3_stmt* s = Prepare(db, kSeekSql);
  const std::string id = HolderId(i * 7919 % holders);
  sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_ROW) std::exit(1);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
    std::filesystem::create_directories(dir);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/motor-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in the string itself, so pattern holds the real directory name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    dir = pattern;
  }
  E().SetGlobal(xbase::kSettingDeletedHidden, 1);
  const std::string big = dir + "/OPERACIONES.DBF", small = dir + "/PEQUENA.DBF";
  const std::string big_sql = dir + "/operaciones.db", small_sql = dir + "/pequena.db";
  // A directory given by the user may hold tables from an earlier run, and CREATE TABLE would fail
  // on them. Removing a file that is not there is not an error.
  for (const std::string& p : {big, small, big_sql, small_sql}) std::filesystem::remove(p);
  for (const char* p : {"/OPERACIONES.TVX", "/PEQUENA.TVX", "/operaciones.db-wal",
                        "/operaciones.db-shm", "/pequena.db-wal", "/pequena.db-shm"}) {
    std::filesystem::remove(dir + p);
  }

  std::printf("building the tables in %s ...\n", dir.c_str());
  const std::vector<Operation> ops = MakeData(kHolders);
  const std::vector<Operation> few = MakeData(5);
  BuildEngineTable(big, ops);
  BuildEngineTable(small, few);
  BuildSqlTable(big_sql, ops);
  BuildSqlTable(small_sql, few);

  std::printf("\n%-44s %10s %10s %8s %10s\n", "microseconds per operation", "engine", "sqlite",
              "ratio", "syscalls");
  const auto [open_big, open_big_sql] = Compare(
      2100, [&](int i) { EngineOpenSeekClose(big, kHolders, i); },
      [&](int i) { SqlOpenSeekClose(big_sql, kHolders, i); });
  Print("open + seek + close (100,000 records)", open_big, open_big_sql);
  const auto [open_small, open_small_sql] = Compare(
      2100, [&](int i) { EngineOpenSeekClose(small, 5, i); },
      [&](int i) { SqlOpenSeekClose(small_sql, 5, i); });
  Print("open + seek + close (1,000 records)", open_small, open_small_sql);

  xbase::Engine& e = E();
  // This open table and its order, like the SQLite connection below, serve all the remaining
  // comparisons. The read needs PRIMERO active for both its seek and its skips.
  Check(e.Open(big, "operaciones", xbase::kModeShared) > 0, "open");
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  sqlite3* db = OpenSql(big_sql);

  // One holder's 200 operations in tag order, nine fields each, read as the document reads them:
  // the fields looked up by name once, then read by number, all nine in one call per record.
  double sink = 0;
  // The position in this list decides the type read: 0 to 3 are text, 4 is the integer, and 5 to 8
  // go to d[0] to d[3]. ntitul_2, at 7, lands in d[2].
  const char* const names[9] = {"idtitular", "descrip", "operac",   "fecha", "n_orden",
                                "ntitul_1",  "importe", "ntitul_2", "valor"};
  int numbers[9];
  for (int f = 0; f < 9; ++f) numbers[f] = e.FieldNumber(names[f]);
  sqlite3_stmt* select = Prepare(db, kReadSql);
  const auto [read, read_sql] = Compare(
      700,
      [&](int i) {
        const std::string id = HolderId(i * 7919 % kHolders);
        const std::string condition = "idtitular = '" + id + "'";
        std::string texts[4];
        int32_t n = 0;
        double d[4] = {};
        xbase::Engine::FieldRead reads[9];
        for (int f = 0; f < 9; ++f) {
          reads[f].number = numbers[f];
          reads[f].kind = f < 4    ? xbase::kKindText
                          : f == 4 ? xbase::kKindInteger
                                   : xbase::kKindDouble;
          reads[f].value = f < 4    ? static_cast<void*>(&texts[f])
                           : f == 4 ? static_cast<void*>(&n)
                                    : static_cast<void*>(&d[f - 5]);
        }
        int rows = 0;
        // The seek finds the holder's first record and the skips follow the tag, so the loop ends
        // at the first record of another holder or at the end of the table.
        for (e.Seek(id); !e.Eof() && e.EvaluateLogical(condition); e.Skip(1)) {
          e.ReadFieldsByNumber(reads, 9);
          sink += d[0] + d[3] + n;
          ++rows;
        }
        // A wrong count would mean a time for different work. It also fixes the order of the
        // comparisons: the appends below give holders more than 200 operations, so the read has to
        // come before them.
        if (rows != kPerHolder) {
          std::fprintf(stderr, "read %d operations of holder %s\n", rows, id.c_str());
          std::exit(1);
        }
      },
      [&](int i) {
        const std::string id = HolderId(i * 7919 % kHolders);
        sqlite3_bind_text(select, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
          for (int c = 0; c < 4; ++c) sink += sqlite3_column_bytes(select, c);
          sink += sqlite3_column_int(select, 4);
          for (int c = 5; c < 9; ++c) sink += sqlite3_column_double(select, c);
          ++rows;
        }
        // Puts the statement back at its start so that the next call can bind another holder.
        sqlite3_reset(select);
        if (rows != kPerHolder) std::exit(1);
      });
  sqlite3_finalize(select);
  Print("read one holder's 200 operations", read, read_sql);

  // One field written with its commit, on a record found by number.
  std::mt19937 rng(7);
  sqlite3_stmt* update = Prepare(db, kUpdateSql);
  const auto [write, write_sql] = Compare(
      2100,
      [&](int i) {
        // Records are numbered from 1, hence the added 1. Both sides draw from the same generator,
        // so they write different records but over the same range. importe is not in the key, so
        // no index entry has to move.
        e.GoTo(1 + static_cast<int32_t>(rng() % (kHolders * kPerHolder)));
        const double importe = 1000.0 + i;
        Check(e.Write("importe", xbase::kKindDouble, &importe) && e.Commit(), "write");
      },
      [&](int i) {
        sqlite3_bind_double(update, 1, 1000.0 + i);
        // Rows were inserted into an empty table with none deleted, so rowids run from 1 to
        // 100,000 like the engine's record numbers.
        sqlite3_bind_int(update, 2, 1 + static_cast<int>(rng() % (kHolders * kPerHolder)));
        // Outside an explicit transaction each step commits by itself, which matches the Commit on
        // the engine's side.
        sqlite3_step(update);
        sqlite3_reset(update);
      });
  sqlite3_finalize(update);
  Print("write one field with commit", write, write_sql);

  // One operation appended, its tag kept current, as the document stores a new one: the record
  // with its nine fields as one change.
  std::mt19937 more(11);
  sqlite3_stmt* insert = Prepare(db, kInsertSql);
  const auto [append, append_sql] = Compare(
      2100,
      [&](int i) {
        // Order numbers continue from 201, after those the holder was built with. op is a named
        // local because the call below receives pointers into it.
        const Operation op = MakeOperation(i % kHolders, kPerHolder + i, more);
        Check(e.AppendRecord({{"idtitular", xbase::kKindText, op.idtitular.c_str()},
                              {"descrip", xbase::kKindText, op.descrip.c_str()},
                              {"operac", xbase::kKindText, op.operac.c_str()},
                              {"fecha", xbase::kKindText, op.fecha.c_str()},
                              {"n_orden", xbase::kKindInteger, &op.n_orden},
                              {"ntitul_1", xbase::kKindDouble, &op.ntitul_1},
                              {"importe", xbase::kKindDouble, &op.importe},
                              {"ntitul_2", xbase::kKindDouble, &op.ntitul_2},
                              {"valor", xbase::kKindDouble, &op.valor}}) == xbase::kAppendOk &&
                  e.Commit(),
              "append");
      },
      [&](int i) {
        BindOperation(insert, MakeOperation(i % kHolders, kPerHolder + i, more));
        sqlite3_step(insert);
        sqlite3_reset(insert);
      });
  sqlite3_finalize(insert);
  Print("append one operation (9 fields, one change)", append, append_sql);

  // With n = 7 each side rebuilds once as warm-up and once per round. By now the table has 102,311
  // records: the first 100,000, 211 from the append warm-up and 2,100 measured.
  const auto [rebuild, rebuild_sql] = Compare(
      7, [&](int) { Check(e.CreateTag("", "PRIMERO", kKey, 1, false, ".NOT.DELETED()"), "tag"); },
      [&](int) { Sql(db, "REINDEX primero"); });
  Print("rebuild tag PRIMERO (100,000+ records)", rebuild, rebuild_sql);
  e.Close();
  sqlite3_close(db);

  std::printf("\nopen + seek + close, 100,000 over 1,000 records: engine %.3f (sqlite %.3f)\n",
              open_big.us / open_small.us, open_big_sql.us / open_small_sql.us);
  // Using sink here keeps the compiler from discarding the field reads that feed it.
  if (sink == 42) std::printf(" ");
  // Only a directory made by this run is deleted; one named on the command line keeps its tables.
  if (argc <= 1) std::filesystem::remove_all(dir);
  return 0;
}
