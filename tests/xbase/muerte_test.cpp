// Crash safety of the engine. A writer in a child process appends, writes fields, deletes,
// packs and rebuilds tags, telling the parent through a pipe what it starts ("B ...") and what
// has returned ("E"). It is killed with SIGKILL, either at an exact file operation (the fault
// seam's kKill, every operation of a fixed script in turn) or after a random delay. After every
// kill the parent opens the table as the next copy would and checks that it opens, that every tag
// agrees with a full scan, that every change that had returned is there with its values, that the
// change under way is there or not (a record being appended may hold only a first part of its
// fields, never anything else), and that a pack left the old table or the packed one.
//
// XBASE_CRASH_ROUNDS sets how many timed kills each timed test makes (runs by hand).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "xbase/fault.h"
#include "xbase/file.h"

namespace xbase::testing {
namespace {

// ---------------------------------------------------------------------------------------------
// Records as the tests compare them: field name -> canonical text (character fields without
// their trailing blanks, dates as YYYYMMDD or eight blanks, numbers as "%.4f").

const std::vector<std::string> kFields = {"idtitular", "descrip",  "operac",  "fecha",
                                          "n_orden",   "ntitul_1", "importe", "valor"};
using Values = std::map<std::string, std::string>;

struct Row {
  Values values;
  bool deleted = false;
};

// What a change the writer announced would do; kind is "A", "W", "D", "P" or "T".
struct Change {
  std::string kind;
  std::string serial;                                        // W, D: the record changed
  std::string field;                                         // W
  std::string value;                                         // W
  std::vector<std::pair<std::string, std::string>> written;  // A: fields in the order written
};

std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

std::string Trimmed(std::string t) {
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

char TypeOf(const std::string& field) {
  for (const FieldSpec& f : OperacionesFields()) {
    if (f.name == field) return f.type;
  }
  return 'C';
}

Values BlankValues() {
  Values v;
  for (const std::string& f : kFields) {
    const char type = TypeOf(f);
    v[f] = type == 'N' ? Number(0) : type == 'D' ? std::string(8, ' ') : std::string();
  }
  return v;
}

std::string Describe(const Row& r) {
  std::string s = r.deleted ? "*" : " ";
  for (const std::string& f : kFields) s += " " + f + "=" + r.values.at(f);
  return s;
}

std::string Describe(const std::vector<Row>& rows) {
  std::string s;
  for (size_t i = 0; i < rows.size(); ++i)
    s += std::to_string(i + 1) + ":" + Describe(rows[i]) + "\n";
  return s;
}

uint32_t Little(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// The records of a table as its file holds them, read without the engine, as another xBase tool
// would: the header's count of records, but never more than the file holds whole. Empty (with
// *problem set) when the header cannot be read.
std::vector<Row> ReadDbf(const std::string& path, std::string* problem) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Row> rows;
  if (bytes.size() < 32) {
    *problem = "the table file holds " + std::to_string(bytes.size()) + " bytes";
    return rows;
  }
  const uint32_t count = Little(bytes, 4, 4);
  const uint32_t header = Little(bytes, 8, 2);
  const uint32_t length = Little(bytes, 10, 2);
  struct Field {
    std::string name;
    char type;
    size_t offset, width;
  };
  std::vector<Field> fields;
  size_t offset = 1;
  for (size_t d = 32; d + 32 <= header && bytes[d] != '\x0D'; d += 32) {
    std::string name(bytes.data() + d, 11);
    name.resize(std::strlen(name.c_str()));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t width = static_cast<uint8_t>(bytes[d + 16]);
    fields.push_back({name, bytes[d + 11], offset, width});
    offset += width;
  }
  if (header < 33 || length != offset || bytes.size() < header) {
    *problem = "the table's header does not hold together";
    return rows;
  }
  const uint64_t whole = (bytes.size() - header) / length;
  for (uint64_t r = 0; r < std::min<uint64_t>(count, whole); ++r) {
    const char* record = bytes.data() + header + r * length;
    Row row;
    row.deleted = record[0] == '*';
    for (const Field& f : fields) {
      if (std::find(kFields.begin(), kFields.end(), f.name) == kFields.end()) continue;
      std::string text(record + f.offset, f.width);
      if (f.type == 'N') {
        row.values[f.name] = Number(std::strtod(text.c_str(), nullptr));
      } else if (f.type == 'D') {
        row.values[f.name] =
            text.find_first_not_of("0123456789") == std::string::npos ? text : std::string(8, ' ');
      } else {
        row.values[f.name] = Trimmed(text);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// ---------------------------------------------------------------------------------------------
// The table: the system's OPERACIONES with two tags, one that leaves deleted records out and
// one that keeps them (its condition does not look at the deletion mark).

constexpr const char* kCompras = "COMPRAS";
constexpr const char* kComprasKey = "descrip+idtitular";
constexpr const char* kComprasFor = "operac = 'ADQ'";

std::string Padded(const std::string& t, size_t width) {
  std::string p = t.substr(0, width);
  p.resize(width, ' ');
  return p;
}

// STR(n, 4): right-aligned, asterisks when it does not fit.
std::string Str4(const std::string& number) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%4d",
                              static_cast<int>(std::strtod(number.c_str(), nullptr)));
  return n > 4 ? std::string(4, '*') : std::string(text);
}

struct TagCheck {
  const char* name;
  std::function<bool(const Row&)> includes;
  std::function<std::string(const Row&)> key;
};

const std::vector<TagCheck>& Tags() {
  static const std::vector<TagCheck> tags = {
      {"PRIMERO", [](const Row& r) { return !r.deleted; },
       [](const Row& r) {
         const Values& v = r.values;
         return Padded(v.at("idtitular"), 19) + Padded(v.at("descrip"), 30) + v.at("fecha") +
                Str4(v.at("n_orden")) + Padded(v.at("operac"), 3);
       }},
      {kCompras, [](const Row& r) { return r.values.at("operac") == "ADQ"; },
       [](const Row& r) {
         return Padded(r.values.at("descrip"), 30) + Padded(r.values.at("idtitular"), 19);
       }},
  };
  return tags;
}

void CreateCrashTable(const std::string& path) {
  Engine& e = Engine::Instance();
  ASSERT_TRUE(e.CreateTable(path, OperacionesFields())) << e.LastError();
  ASSERT_GT(e.Open(path, "operaciones", kModeExclusive), 0) << e.LastError();
  ASSERT_TRUE(e.CreateTag("", "PRIMERO", kPrimeroKey, 1, false, kNotDeleted)) << e.LastError();
  ASSERT_TRUE(e.CreateTag("", kCompras, kComprasKey, 1, false, kComprasFor)) << e.LastError();
  e.Close();
}

// Opens the table as the next copy would (which repairs what needs it), reads every record in
// record-number order, and walks every tag against a sort of the records it should hold. Every
// problem found goes into *problems.
std::vector<Row> OpenAndCheck(const std::string& path, int mode,
                              std::vector<std::string>* problems) {
  Engine& e = Engine::Instance();
  std::vector<Row> rows;
  // Deleted records visible: a tag that wrongly kept one would show it.
  const int hidden = e.Global(kSettingDeletedHidden);
  e.SetGlobal(kSettingDeletedHidden, 0);
  if (e.Open(path, "comprobar", mode) == 0) {
    problems->push_back("the table does not open: " + e.LastError());
    e.SetGlobal(kSettingDeletedHidden, hidden);
    return rows;
  }
  // The records as the file holds them (after whatever the open repaired).
  std::string unreadable;
  rows = ReadDbf(path, &unreadable);
  if (!unreadable.empty()) problems->push_back(unreadable);
  if (e.RecordCount() != static_cast<int32_t>(rows.size())) {
    problems->push_back("the engine counts " + std::to_string(e.RecordCount()) +
                        " records, the file holds " + std::to_string(rows.size()));
  }
  for (const TagCheck& tag : Tags()) {
    const int order = e.OrderOfTag(tag.name);
    if (order == 0) {
      problems->push_back(std::string("tag ") + tag.name + " is gone");
      continue;
    }
    std::vector<std::pair<std::string, int32_t>> expected;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (tag.includes(rows[i]))
        expected.emplace_back(tag.key(rows[i]), static_cast<int32_t>(i + 1));
    }
    std::sort(expected.begin(), expected.end());
    std::vector<int32_t> want, got;
    for (const auto& k : expected) want.push_back(k.second);
    e.SetOrder(order);
    for (e.GoTop(); !e.Eof() && got.size() <= rows.size(); e.Skip(1)) got.push_back(e.RecNo());
    if (got != want) {
      std::string g, w;
      for (int32_t r : got) g += " " + std::to_string(r);
      for (int32_t r : want) w += " " + std::to_string(r);
      problems->push_back(std::string("tag ") + tag.name + " walks" + g +
                          " but the records sort as" + w);
    }
    // Keys the tag should hold are found by a seek, on the first record that has them (a
    // sample of at most about 200 keys).
    const size_t stride = expected.size() / 200 + 1;
    for (size_t i = 0; i < expected.size(); i += stride) {
      while (i > 0 && i < expected.size() && expected[i].first == expected[i - 1].first) ++i;
      if (i >= expected.size()) break;
      if (!e.Seek(expected[i].first) || !e.Found() || e.RecNo() != expected[i].second) {
        problems->push_back(std::string("tag ") + tag.name + ": seeking the key of record " +
                            std::to_string(expected[i].second) + " lands on " +
                            std::to_string(e.RecNo()));
        break;
      }
    }
  }
  e.Close();
  e.SetGlobal(kSettingDeletedHidden, hidden);
  return rows;
}

// ---------------------------------------------------------------------------------------------
// The writer, run in a child. It reports on report_fd:
//   "R"                       open, about to change the table
//   "B\tA\tfield=value\t..."  starting an append, with the fields in the order it writes them
//   "B\tW\tserial\tfield=value", "B\tD\tserial", "B\tP" (pack), "B\tT" (tag rebuilt)
//   "E"                       the change announced last has returned
//   "N\t<count>"              end of a script: file operations it made since it started
//   "F\t<reason>"             an engine call failed (the child then ends with status 4)
//   "paused"                  answering "pause" on control_fd (it waits for "go"; "stop" ends it)

struct WriterPlan {
  uint32_t seed = 1;
  int steps = -1;           // changes to make; -1 until told to stop
  int64_t serial_base = 1;  // importe of its first append; each append takes the next
  bool allow_pack = true;
  int64_t kill_at = 0;     // > 0: SIGKILL at that file operation from the start
  int64_t serial_low = 0;  // it changes only records whose importe lies in [low, high)
  int64_t serial_high = 1'000'000'000;
};

class Writer {
 public:
  Writer(const std::string& path, const WriterPlan& plan, int report_fd, int control_fd)
      : path_(path), plan_(plan), report_(report_fd), control_(control_fd), rng_(plan.seed) {}

  int Run() {
    if (plan_.kill_at > 0) ArmFault(FaultOp::kAny, plan_.kill_at, FaultEffect::kKill);
    const int64_t start = FaultOperationCount(FaultOp::kAny);
    if (!OpenShared()) return 3;
    next_serial_ = plan_.serial_base;
    Report("R");
    for (int step = 0; plan_.steps < 0 || step < plan_.steps; ++step) {
      if (StopAsked()) break;
      if (!Step(step)) return 4;
    }
    Report("N\t" + std::to_string(FaultOperationCount(FaultOp::kAny) - start));
    return 0;
  }

 private:
  Engine& e() { return Engine::Instance(); }

  void Report(const std::string& line) {
    const std::string l = line + "\n";
    if (::write(report_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(5);
  }

  bool Fail(const std::string& what) {
    Report("F\t" + what + ": " + e().LastError());
    return false;
  }

  // Between two changes: "pause" makes it answer "paused" and wait for "go"; "stop" ends it.
  bool StopAsked() {
    for (bool paused = false;;) {
      pollfd p{control_, POLLIN, 0};
      if (::poll(&p, 1, paused ? 30000 : 0) <= 0) return paused;
      char c = 0;
      std::string line;
      while (::read(control_, &c, 1) == 1 && c != '\n') line.push_back(c);
      if (line == "stop") return true;
      if (line == "pause") {
        Report("paused");
        paused = true;
      }
      if (line == "go") paused = false;
      if (!paused) return false;
    }
  }

  // Opens the table shared and learns where the records it may change are.
  bool OpenShared() {
    if (e().Open(path_, "operaciones", kModeShared) == 0) {
      Report("F\topen: " + e().LastError());
      return false;
    }
    records_.clear();
    std::set<std::string> seen, twice;
    std::string unreadable;
    const std::vector<Row> rows = ReadDbf(path_, &unreadable);
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      const std::string& s = r.values.at("importe");
      if (!seen.insert(s).second) twice.insert(s);
      const int64_t serial = static_cast<int64_t>(std::strtod(s.c_str(), nullptr));
      if (!r.deleted && serial >= plan_.serial_low && serial < plan_.serial_high && serial != 0)
        records_[s] = static_cast<int32_t>(i + 1);
    }
    for (const std::string& s : twice) records_.erase(s);
    return true;
  }

  int Random(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  std::string RandomValue(const std::string& field) {
    static const char* kDescrip[] = {"TELEFONICA", "REPSOL YPF", "BBVA", "ENDESA",
                                     "BANCO SANTANDER CENTRAL HISP"};
    static const char* kOperac[] = {"ADQ", "TRS", "VD"};
    if (field == "idtitular") return "H" + std::to_string(1 + Random(3));
    if (field == "descrip") return kDescrip[Random(5)];
    if (field == "operac") return kOperac[Random(3)];
    if (field == "fecha") {
      if (Random(10) == 0) return std::string(8, ' ');
      char t[48];
      std::snprintf(t, sizeof t, "%04d%02d%02d", 1990 + Random(10), 1 + Random(12), 1 + Random(28));
      return t;
    }
    if (field == "n_orden") return Number(1 + Random(9999));
    // Quarters and halves: exactly representable, so they read back as written.
    if (field == "ntitul_1") return Number((1 + Random(400000)) * 0.25);
    return Number((Random(2000000) - 1000000) * 0.5);  // valor
  }

  bool WriteField(const std::string& field, const std::string& value) {
    const std::string type = e().FieldType(field);
    bool ok;
    if (type != "N") {
      ok = e().Write(field, kKindText, value.c_str());
    } else if (field == "n_orden") {
      const int32_t n = static_cast<int32_t>(std::strtod(value.c_str(), nullptr));
      ok = e().Write(field, kKindInteger, &n);
    } else {
      const double d = std::strtod(value.c_str(), nullptr);
      ok = e().Write(field, kKindDouble, &d);
    }
    return ok ? true : Fail("write " + field);
  }

  bool Step(int step) {
    // A script always holds a pack and a tag rebuild, at known steps.
    int choice = Random(100);
    if (plan_.steps > 0 && (step == plan_.steps / 3 || step == plan_.steps - 2) && plan_.allow_pack)
      choice = 97;
    if (plan_.steps > 0 && step == plan_.steps / 2) choice = 99;
    if (records_.empty() && choice >= 45 && choice < 96) choice = 0;
    if (choice < 45) return Append();
    if (choice < 80) return WriteOne();
    if (choice < 96) return DeleteOne();
    if (choice < 99) return plan_.allow_pack ? Pack() : Retag();
    return Retag();
  }

  bool Append() {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const std::string& f : kFields) {
      fields.emplace_back(
          f, f == "importe" ? Number(static_cast<double>(next_serial_)) : RandomValue(f));
    }
    ++next_serial_;
    std::string line = "B\tA";
    for (const auto& [f, v] : fields) line += "\t" + f + "=" + v;
    Report(line);
    if (e().AppendBlank() != kAppendOk) return Fail("append");
    const int32_t recno = e().RecNo();
    for (const auto& [f, v] : fields) {
      if (!WriteField(f, v)) return false;
    }
    if (!e().Commit()) return Fail("commit");
    Report("E");
    records_[fields[6].second] = recno;
    return true;
  }

  std::map<std::string, int32_t>::iterator Pick() {
    auto it = records_.begin();
    std::advance(it, Random(static_cast<int>(records_.size())));
    return it;
  }

  bool GoTo(int32_t recno) {
    e().GoTo(recno);
    if (e().RecNo() != recno || e().Eof()) return Fail("go to " + std::to_string(recno));
    return true;
  }

  bool WriteOne() {
    auto it = Pick();
    static const char* kChangeable[] = {"descrip", "operac",   "fecha",
                                        "n_orden", "ntitul_1", "valor"};
    const std::string field = kChangeable[Random(6)];
    const std::string value = RandomValue(field);
    Report("B\tW\t" + it->first + "\t" + field + "=" + value);
    if (!GoTo(it->second) || !WriteField(field, value) || !e().Commit()) return false;
    Report("E");
    return true;
  }

  bool DeleteOne() {
    auto it = Pick();
    Report("B\tD\t" + it->first);
    if (!GoTo(it->second)) return false;
    if (!e().Delete() || !e().Commit()) return Fail("delete");
    Report("E");
    records_.erase(it);
    return true;
  }

  bool Pack() {
    Report("B\tP");
    e().Close();
    if (e().Open(path_, "operaciones", kModeExclusive) == 0) return Fail("exclusive open");
    if (!e().Pack()) return Fail("pack");
    e().Close();
    if (!OpenShared()) return false;
    Report("E");
    return true;
  }

  bool Retag() {
    Report("B\tT");
    const bool primero = Random(2) == 0;
    const bool made = primero ? e().CreateTag("", "PRIMERO", kPrimeroKey, 1, false, kNotDeleted)
                              : e().CreateTag("", kCompras, kComprasKey, 1, false, kComprasFor);
    if (!made) return Fail("create tag");
    Report("E");
    return true;
  }

  std::string path_;
  WriterPlan plan_;
  int report_;
  int control_;
  std::mt19937 rng_;
  int64_t next_serial_ = 1;
  std::map<std::string, int32_t> records_;  // importe -> record number, the records it may change
};

// ---------------------------------------------------------------------------------------------
// A forked child with a pipe each way. Fork only while the parent has no table open: a child
// must make its own opens (and so its own locks).

class Child {
 public:
  explicit Child(const std::function<int(int report_fd, int control_fd)>& body) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      ::_exit(body(up[1], down[0]));
    }
    ::close(up[1]);
    ::close(down[0]);
    read_ = up[0];
    write_ = down[1];
  }
  ~Child() {
    Kill();
    Wait();
    ::close(read_);
    ::close(write_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Collects everything the child wrote, waiting up to ms for the first of it (0: only what is
  // there). False once the child closed its end.
  bool Pump(int ms) {
    for (int wait = ms;; wait = 0) {
      pollfd p{read_, POLLIN, 0};
      if (::poll(&p, 1, wait) <= 0) return true;
      char buffer[65536];
      const ssize_t n = ::read(read_, buffer, sizeof buffer);
      if (n <= 0) return false;
      pending_.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        lines.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
      }
    }
  }
  // Pumps until a line equal to `line` arrives or the child is gone; false if it never came.
  bool WaitFor(const std::string& line, int seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (size_t seen = 0;;) {
      for (; seen < lines.size(); ++seen) {
        if (lines[seen] == line) return true;
      }
      if (std::chrono::steady_clock::now() > limit || !Pump(50)) return false;
    }
  }
  void Send(const std::string& line) {
    const std::string l = line + "\n";
    if (::write(write_, l.data(), l.size()) < 0) return;
  }
  void Kill() {
    if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
  }
  // Waits for the child's end and reads what it left in the pipe; the wait status.
  int Wait() {
    // Reading all along: a child blocked on a full pipe would never end.
    while (!reaped_ && pid_ > 0) {
      Pump(5);
      reaped_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
    }
    while (Pump(0) && HasMore()) {
    }
    return status_;
  }
  bool Killed() const { return reaped_ && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL; }
  bool ExitedWith(int code) const {
    return reaped_ && WIFEXITED(status_) && WEXITSTATUS(status_) == code;
  }
  std::string Failure() const {
    for (const std::string& l : lines) {
      if (l.rfind("F\t", 0) == 0) return l.substr(2);
    }
    return "";
  }

  std::vector<std::string> lines;

 private:
  bool HasMore() {
    pollfd p{read_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  pid_t pid_ = -1;
  int read_ = -1;
  int write_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string pending_;
};

// ---------------------------------------------------------------------------------------------
// The parent's model of the table: the records in record-number order as the reported changes
// left them, and the change under way when the writer died.

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream s(line);
  for (std::string part; std::getline(s, part, '\t');) parts.push_back(part);
  return parts;
}

std::optional<Change> ParseChange(const std::string& line) {
  const std::vector<std::string> p = Split(line);
  if (p.size() < 2 || p[0] != "B") return std::nullopt;
  Change c;
  c.kind = p[1];
  auto assignment = [](const std::string& a) {
    const size_t eq = a.find('=');
    return std::make_pair(a.substr(0, eq), a.substr(eq + 1));
  };
  if (c.kind == "A") {
    for (size_t i = 2; i < p.size(); ++i) c.written.push_back(assignment(p[i]));
  } else if (c.kind == "W") {
    c.serial = p[2];
    std::tie(c.field, c.value) = assignment(p[3]);
  } else if (c.kind == "D") {
    c.serial = p[2];
  }
  return c;
}

Row* Find(std::vector<Row>& rows, const std::string& serial) {
  Row* found = nullptr;
  for (Row& r : rows) {
    if (r.values.at("importe") == serial) found = &r;
  }
  return found;
}

void Apply(const Change& c, std::vector<Row>* rows) {
  if (c.kind == "A") {
    Row r;
    for (const auto& [f, v] : c.written) r.values[f] = v;
    rows->push_back(r);
  } else if (c.kind == "W") {
    if (Row* r = Find(*rows, c.serial)) r->values[c.field] = c.value;
  } else if (c.kind == "D") {
    if (Row* r = Find(*rows, c.serial)) r->deleted = true;
  } else if (c.kind == "P") {
    rows->erase(std::remove_if(rows->begin(), rows->end(), [](const Row& r) { return r.deleted; }),
                rows->end());
  }
}

// Applies every change the child reported finished; answers the one it had started and not
// finished, if any.
std::optional<Change> ApplyReported(const std::vector<std::string>& lines, std::vector<Row>* rows) {
  std::optional<Change> open;
  for (const std::string& l : lines) {
    if (l.rfind("B\t", 0) == 0) {
      open = ParseChange(l);
    } else if (l == "E" && open) {
      Apply(*open, rows);
      open.reset();
    }
  }
  return open;
}

// Whether `extra`, a record that an unfinished append left, holds a first part of the fields
// the append was writing (in its order) and blanks after.
bool PartOfAppend(const Row& extra, const Change& append, const Values& blank) {
  if (extra.deleted) return false;
  size_t i = 0;
  while (i < append.written.size() &&
         extra.values.at(append.written[i].first) == append.written[i].second)
    ++i;
  for (; i < append.written.size(); ++i) {
    if (extra.values.at(append.written[i].first) != blank.at(append.written[i].first)) return false;
  }
  return true;
}

bool SameRows(const std::vector<Row>& a, const std::vector<Row>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].deleted != b[i].deleted || a[i].values != b[i].values) return false;
  }
  return true;
}

// Checks the table read after a kill against the model and the change under way. "" when it
// is one of the outcomes allowed.
std::string Compare(const std::vector<Row>& actual, const std::vector<Row>& model,
                    const std::optional<Change>& open, const Values& blank) {
  std::vector<std::vector<Row>> allowed{model};
  if (open) {
    std::vector<Row> done = model;
    Apply(*open, &done);
    if (open->kind == "A") {
      if (actual.size() == model.size() + 1 &&
          SameRows(std::vector<Row>(actual.begin(), actual.end() - 1), model) &&
          PartOfAppend(actual.back(), *open, blank)) {
        return "";
      }
    } else {
      allowed.push_back(done);
    }
  }
  for (const std::vector<Row>& a : allowed) {
    if (SameRows(actual, a)) return "";
  }
  std::string why =
      "the table holds\n" + Describe(actual) + "but the reported changes leave\n" + Describe(model);
  if (open)
    why += "with this change under way: " + open->kind + " " + open->serial + " " + open->field;
  return why;
}

// ---------------------------------------------------------------------------------------------

class EngineCrash : public EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The parameter: the index header shared through a mapping (a local disk) or read and
    // written with pread/pwrite (NFS, SMB), for the writers and for the copy that checks.
    SetPageCacheSharingForTesting(GetParam() ? 1 : 0);
    table_ = Path("OPERACIONES.DBF");
    CreateCrashTable(table_);
    blank_ = BlankValues();
  }
  void TearDown() override {
    SetPageCacheSharingForTesting(-1);
    EngineTest::TearDown();
  }

  // Runs a writer in a child until it ends or is killed after kill_after_ms (measured from the
  // moment it is open when after_ready). Returns the child, ended and drained.
  std::unique_ptr<Child> RunWriter(const WriterPlan& plan, int kill_after_ms = -1,
                                   bool after_ready = false) {
    const std::string path = table_;
    auto child = std::make_unique<Child>([path, plan](int report, int control) {
      return Writer(path, plan, report, control).Run();
    });
    if (kill_after_ms >= 0) {
      if (after_ready) child->WaitFor("R", 10);
      const auto limit =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(kill_after_ms);
      while (std::chrono::steady_clock::now() < limit && child->Pump(1)) {
        if (bystander_ != nullptr) bystander_->Pump(0);
      }
      child->Kill();
    }
    child->Wait();
    return child;
  }

  // Checks the table against the model after a writer ended; then the model becomes what the
  // table holds.
  void CheckAfter(const Child& child, std::vector<Row>* model, int mode, const std::string& when) {
    const std::optional<Change> open = ApplyReported(child.lines, model);
    std::vector<std::string> problems;
    const std::vector<Row> actual = OpenAndCheck(table_, mode, &problems);
    const std::string difference = Compare(actual, *model, open, blank_);
    if (!difference.empty()) problems.push_back(difference);
    for (const std::string& p : problems) ADD_FAILURE() << when << ": " << p;
    *model = actual;
  }

  // Saves the table and its index as they are, to be put back byte for byte (and with the
  // table's modification time, which the index remembers) before each run of a script.
  void Save() { saved_ = SnapshotTable(table_); }
  void Restore() { RestoreTable(saved_); }

  std::string table_;
  Values blank_;
  Child* bystander_ = nullptr;  // pumped while a writer runs, so that its pipe never fills
  TableSnapshot saved_;
};

int Rounds(int ci) {
  const char* r = std::getenv("XBASE_CRASH_ROUNDS");
  return r != nullptr && std::atoi(r) > 0 ? std::atoi(r) : ci;
}

// Every file operation of a fixed script, in turn, is the one at which the writer dies.
TEST_P(EngineCrash, KilledAtEveryFileOperationOfAScript) {
  // The table the script starts from, with deleted records for the packs to remove.
  WriterPlan fill;
  fill.seed = 7;
  fill.steps = 24;
  fill.allow_pack = false;
  fill.serial_base = 1;
  std::vector<Row> start;
  {
    auto child = RunWriter(fill);
    ASSERT_TRUE(child->ExitedWith(0)) << child->Failure();
    CheckAfter(*child, &start, kModeShared, "filling");
  }
  ASSERT_FALSE(HasFailure());
  Save();

  WriterPlan script;
  script.seed = 11;
  // Without a mapping every change writes the header too: twice the file operations.
  script.steps = GetParam() ? 30 : 20;
  script.serial_base = 1000;
  int64_t operations = 0;
  {
    Restore();
    std::vector<Row> model = start;
    auto child = RunWriter(script);
    ASSERT_TRUE(child->ExitedWith(0)) << child->Failure();
    for (const std::string& l : child->lines) {
      if (l.rfind("N\t", 0) == 0) operations = std::atoll(l.c_str() + 2);
    }
    CheckAfter(*child, &model, kModeShared, "the script without a kill");
  }
  ASSERT_GT(operations, 30);

  int kills = 0;
  for (int64_t n = 1; n <= operations && !HasFailure(); ++n) {
    Restore();
    std::vector<Row> model = start;
    WriterPlan plan = script;
    plan.kill_at = n;
    auto child = RunWriter(plan);
    ASSERT_TRUE(child->Killed()) << "operation " << n << " of " << operations << ": "
                                 << child->Failure();
    ++kills;
    if (n % 3 == 0) {
      // The next copy dies too, while it repairs (or reads) what the first one left.
      WriterPlan reopen;
      reopen.steps = 0;
      reopen.kill_at = 1 + n % 4;
      auto second = RunWriter(reopen);
      EXPECT_TRUE(second->Killed() || second->ExitedWith(0)) << second->Failure();
    }
    CheckAfter(*child, &model, n % 2 == 0 ? kModeShared : kModeReadOnly,
               "killed at file operation " + std::to_string(n));
  }
  std::printf("[ figures  ] %s header: %d kills, one at each file operation of the script\n",
              GetParam() ? "mapped" : "unmapped", kills);
}

// Killed after a random delay, again and again on the same table; some die while they open
// (and repair) what the previous one left.
TEST_P(EngineCrash, KilledAtRandomMoments) {
  std::mt19937 rng(GetParam() ? 2024 : 1999);
  std::vector<Row> model;
  const int rounds = Rounds(50);
  int64_t serial = 1;
  int appends = 0, writes = 0, deletes = 0, packs = 0, tags = 0;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    WriterPlan plan;
    plan.seed = static_cast<uint32_t>(rng());
    plan.serial_base = serial;
    serial += 100000;
    auto child = RunWriter(plan, static_cast<int>(rng() % 30), round % 4 != 0);
    ASSERT_TRUE(child->Killed()) << child->Failure();
    for (const std::string& l : child->lines) {
      const std::optional<Change> c = ParseChange(l);
      if (!c) continue;
      appends += c->kind == "A";
      writes += c->kind == "W";
      deletes += c->kind == "D";
      packs += c->kind == "P";
      tags += c->kind == "T";
    }
    CheckAfter(*child, &model, round % 3 == 0 ? kModeReadOnly : kModeShared,
               "round " + std::to_string(round));
  }
  std::printf(
      "[ figures  ] %s header: %d kills; changes started: %d appends, %d field writes, "
      "%d deletes, %d packs, %d tag rebuilds; %zu records at the end\n",
      GetParam() ? "mapped" : "unmapped", rounds, appends, writes, deletes, packs, tags,
      model.size());
}

// One writer works on while another, on other records of the same table, is killed again and
// again: the survivor never fails, and in the end everything either of them finished is there.
TEST_P(EngineCrash, ASurvivorWorksOnWhileAnotherWriterIsKilled) {
  constexpr int64_t kSurvivorBase = 500'000'000;
  WriterPlan survivor_plan;
  survivor_plan.seed = 5;
  survivor_plan.allow_pack = false;
  survivor_plan.serial_base = kSurvivorBase;
  survivor_plan.serial_low = kSurvivorBase;
  survivor_plan.serial_high = 1'000'000'000;
  const std::string path = table_;
  Child survivor([path, survivor_plan](int report, int control) {
    return Writer(path, survivor_plan, report, control).Run();
  });
  ASSERT_TRUE(survivor.WaitFor("R", 10)) << survivor.Failure();
  bystander_ = &survivor;

  std::mt19937 rng(GetParam() ? 77 : 78);
  std::vector<Row> victims;  // the killed writers' records, as the table holds them
  std::vector<Row> mine;     // the survivor's, as it reported them
  const int rounds = Rounds(25);
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    WriterPlan plan;
    plan.seed = static_cast<uint32_t>(rng());
    plan.allow_pack = false;
    plan.serial_base = 1 + round * 100000;
    plan.serial_high = kSurvivorBase;
    auto child = RunWriter(plan, static_cast<int>(rng() % 25), round % 3 != 0);
    ASSERT_TRUE(child->Killed()) << child->Failure();
    const std::optional<Change> open = ApplyReported(child->lines, &victims);
    // Between two of the survivor's changes, everything must be as both left it: the killed
    // writer's records with its change under way done or not, the survivor's as reported.
    survivor.Send("pause");
    ASSERT_TRUE(survivor.WaitFor("paused", 20)) << survivor.Failure();
    ASSERT_FALSE(ApplyReported(survivor.lines, &mine).has_value());
    std::vector<std::string> problems;
    const std::vector<Row> all = OpenAndCheck(table_, kModeShared, &problems);
    for (const std::string& p : problems) ADD_FAILURE() << "round " << round << ": " << p;
    std::vector<Row> theirs, ours;
    for (const Row& r : all) {
      (std::strtod(r.values.at("importe").c_str(), nullptr) < kSurvivorBase ? theirs : ours)
          .push_back(r);
    }
    EXPECT_EQ(Compare(theirs, victims, open, blank_), "") << "round " << round;
    EXPECT_EQ(Compare(ours, mine, std::nullopt, blank_), "") << "round " << round;
    victims = theirs;
    mine = ours;
    survivor.lines.clear();
    survivor.Send("go");
  }

  bystander_ = nullptr;
  survivor.Send("stop");
  survivor.Wait();
  ASSERT_TRUE(survivor.ExitedWith(0)) << survivor.Failure();
  EXPECT_FALSE(ApplyReported(survivor.lines, &mine).has_value());
  std::vector<std::string> problems;
  const std::vector<Row> all = OpenAndCheck(table_, kModeShared, &problems);
  for (const std::string& p : problems) ADD_FAILURE() << "at the end: " << p;
  std::vector<Row> theirs, ours;
  for (const Row& r : all) {
    (std::strtod(r.values.at("importe").c_str(), nullptr) < kSurvivorBase ? theirs : ours)
        .push_back(r);
  }
  EXPECT_EQ(Compare(theirs, victims, std::nullopt, blank_), "");
  EXPECT_EQ(Compare(ours, mine, std::nullopt, blank_), "");
  std::printf("[ figures  ] %s header: %d writers killed beside one that finished %zu records\n",
              GetParam() ? "mapped" : "unmapped", rounds, mine.size());
}

INSTANTIATE_TEST_SUITE_P(Header, EngineCrash, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "Mapped" : "Unmapped";
                         });

}  // namespace
}  // namespace xbase::testing
