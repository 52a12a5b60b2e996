// libFuzzer target for opening and reading a table with its index from arbitrary bytes. The
// input is a table file, optionally followed by an index file (from the index format's magic
// "TVXINDEX" on). Both are written to a directory of their own; when an index is given, the
// table's modification time is set to the one the index records, so that an index that also
// matches the table's size and header is taken as current and its pages are really read. The
// last byte picks the open mode, whether the page cache counts as shared (for tables up to
// 4 KB), and whether to write.
//
// Then the table is opened through the engine and every field of every record and every tag
// are read, forwards and backwards, and a key is sought in each tag. Besides the sanitizers it
// checks that a refused open says why, that texts have their field's width, that a walk stays
// on records the table holds and ends; and, where the engine built the index itself (no index
// given: a tag per field is created), that every tag walks exactly the live records, also after
// an append, a write and a delete, or a pack.
//
// Built by CMake with -DTARVIMO_FUZZ=ON (clang); scripts/fuzz runs it on corpus/tabla.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/engine.h"
#include "xbase/file.h"
#include "xbase/index_header.h"

namespace {

using xbase::Engine;

// A broken contract: says which one (the caller's line), then fails as libFuzzer expects.
void Exigir(bool condicion, int linea = __builtin_LINE()) {
  if (condicion) return;
  std::fprintf(stderr, "contract broken at %s:%d\n", __FILE__, linea);
  std::abort();
}

// A directory of its own, in memory where there is such a file system: a pack syncs the table
// and its directory, which on a disk costs more than the rest of a run.
const std::string& Directorio() {
  // Never destroyed: the exit handler that removes the directory runs after the statics made
  // before it was registered are gone.
  static const std::string& dir = *new std::string([] {
    struct stat st {};
    std::string plantilla =
        (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp") +
        std::string("/tabla-fuzz-XXXXXX");
    Exigir(::mkdtemp(plantilla.data()) != nullptr);
    std::atexit([] {
      std::error_code ignorado;
      std::filesystem::remove_all(Directorio(), ignorado);
    });
    return plantilla + "/";
  }());
  return dir;
}

void Escribir(const std::string& ruta, std::string_view bytes) {
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Exigir(fd >= 0);
  size_t hecho = 0;
  while (hecho < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + hecho, bytes.size() - hecho);
    Exigir(n > 0);
    hecho += static_cast<size_t>(n);
  }
  ::close(fd);
}

// The n-byte little-endian number at pos (REQUIRES: pos + n <= b.size()).
uint64_t LeerLE(std::string_view b, size_t pos, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i)
    v = v << 8 | static_cast<unsigned char>(b[pos + static_cast<size_t>(i)]);
  return v;
}

// The live records, as a scan by record number finds them.
std::set<int32_t> Vivos(Engine& motor) {
  std::set<int32_t> vivos;
  const int32_t total = motor.RecordCount();
  for (int32_t r = 1; r <= total; ++r) {
    motor.GoTo(r);
    Exigir(motor.RecNo() == r);
    if (!motor.Deleted()) vivos.insert(r);
  }
  return vivos;
}

// Reads every field of the first and the last 256 records (the tag walks visit all of them).
void LeerCampos(Engine& motor) {
  struct Campo {
    std::string nombre, tipo;
    int ancho;
  };
  std::vector<Campo> campos;
  for (int f = 1; f <= motor.FieldCount(); ++f) {
    const std::string nombre = motor.FieldName(f);
    campos.push_back({nombre, motor.FieldType(nombre), motor.FieldWidth(nombre)});
    Exigir(campos.back().tipo.size() == 1);
  }
  const int32_t total = motor.RecordCount();
  for (int32_t r = 1; r <= total; ++r) {
    if (r == 257 && total > 512) r = total - 255;
    motor.GoTo(r);
    for (const Campo& c : campos) {
      if (c.tipo == "I") {
        int32_t v = 0;
        motor.ReadInteger(c.nombre, &v);
        continue;
      }
      std::string texto;
      if (motor.ReadText(c.nombre, &texto)) {
        if (c.tipo == "D") Exigir(texto.size() == 8);
        if (c.tipo == "C") Exigir(static_cast<int>(texto.size()) == c.ancho);
      }
      if (c.tipo == "N" || c.tipo == "F") {
        double d = 0;
        motor.ReadDouble(c.nombre, &d);
      }
    }
  }
}

// Walks every tag both ways and seeks clave in it. With exacto, each tag must give exactly the
// live records.
void RecorrerEtiquetas(Engine& motor, const std::string& clave, bool exacto) {
  const std::set<int32_t> vivos = exacto ? Vivos(motor) : std::set<int32_t>();
  const int32_t total = motor.RecordCount();
  // A walk ends. Over an index whose damage shows only part-way, the walk goes on from the
  // record's true place once the index is rebuilt, meeting again some records the damaged
  // pages led to: at most one more pass.
  const int32_t pasos = exacto ? total : 2 * total + 2;
  for (int orden = 2; orden < 2 + xbase::tvx::kMaxTags; ++orden) {
    motor.SetOrder(orden);
    if (motor.LastFailure() != xbase::Failure::kNone || motor.Order() != orden) break;
    std::set<int32_t> vistos;
    motor.GoTop();
    for (int32_t paso = 0; !motor.Eof(); ++paso) {
      Exigir(paso <= pasos);
      const int32_t r = motor.RecNo();
      Exigir(r >= 1 && r <= total);
      Exigir(vistos.insert(r).second || !exacto);
      motor.Skip(1);
    }
    if (exacto) Exigir(vistos == vivos);
    motor.GoBottom();
    for (int32_t paso = 0; !motor.Bof() && !motor.Eof(); ++paso) {
      Exigir(paso <= pasos);
      const int32_t r = motor.RecNo();
      Exigir(r >= 1 && r <= total);
      if (exacto) Exigir(vivos.count(r) == 1);
      motor.Skip(-1);
    }
    motor.SetApproximateSeek(orden % 2 == 0);
    if (motor.Seek(clave)) {
      const int32_t r = motor.RecNo();
      Exigir(r >= 1 && r <= total);
    }
  }
  motor.SetOrder(1);
}

// One tag per field the engine can key (texts, numbers and dates), the first few only.
void CrearEtiquetas(Engine& motor) {
  int creadas = 0;
  for (int f = 1; f <= motor.FieldCount() && creadas < 3; ++f) {
    const std::string nombre = motor.FieldName(f);
    const std::string tipo = motor.FieldType(nombre);
    if (tipo != "C" && tipo != "N" && tipo != "D") continue;
    const std::string etiqueta = "T" + std::to_string(f);
    if (motor.CreateTag("", etiqueta, nombre, 1, creadas == 1,
                        creadas == 0 ? ".NOT.DELETED()" : "")) {
      ++creadas;
    } else {
      Exigir(motor.LastFailure() != xbase::Failure::kNone);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
  const std::string_view entrada(reinterpret_cast<const char*>(datos), tamano);
  const size_t magia = entrada.find("TVXINDEX");
  const std::string_view tabla = entrada.substr(0, magia);
  const bool conIndice = magia != std::string_view::npos;
  const std::string_view indice = conIndice ? entrada.substr(magia) : std::string_view();
  const unsigned eleccion = tamano > 0 ? datos[tamano - 1] : 0;
  const int modo = static_cast<int>(eleccion % 3);
  // Without a shared page cache every read revalidates under the lock: kept to small tables,
  // where it still covers that path, so that larger ones run fast enough to be worth fuzzing.
  const bool compartida = (eleccion / 3) % 2 == 0 || tabla.size() > 4096;
  const bool escribir = (eleccion / 6) % 2 == 1;

  const std::string ruta = Directorio() + "T.DBF";
  const std::string rutaIndice = Directorio() + "T.TVX";
  ::unlink(rutaIndice.c_str());
  Escribir(ruta, tabla);
  if (conIndice) {
    Escribir(rutaIndice, indice);
    if (indice.size() >= xbase::tvx::kTableMtimeNsec + 4) {
      struct timespec tiempos[2];
      tiempos[0].tv_sec = 0;
      tiempos[0].tv_nsec = UTIME_OMIT;
      tiempos[1].tv_sec =
          static_cast<time_t>(LeerLE(indice, xbase::tvx::kTableMtimeSec, 8) & 0x7FFFFFFFFF);
      tiempos[1].tv_nsec =
          static_cast<long>(LeerLE(indice, xbase::tvx::kTableMtimeNsec, 4) % 1000000000L);
      ::utimensat(AT_FDCWD, ruta.c_str(), tiempos, 0);
    }
  }

  Engine& motor = Engine::Instance();
  motor.SetGlobal(xbase::kSettingDeletedHidden, 1);
  xbase::SetPageCacheSharingForTesting(compartida ? 1 : 0);
  if (motor.Open(ruta, "T", modo) == 0) {
    Exigir(motor.LastFailure() != xbase::Failure::kNone && !motor.LastError().empty());
    return 0;
  }
  const std::string clave(entrada.substr(0, std::min<size_t>(tamano, 12)));
  const bool propio = !conIndice && modo != xbase::kModeReadOnly;
  if (propio) CrearEtiquetas(motor);
  LeerCampos(motor);
  RecorrerEtiquetas(motor, clave, propio);

  if (propio && escribir) {
    if (modo == xbase::kModeExclusive) {
      if (!motor.Pack()) Exigir(motor.LastFailure() != xbase::Failure::kNone);
    } else if (motor.AppendBlank() == xbase::kAppendOk) {
      for (int f = 1; f <= motor.FieldCount(); ++f) {
        const std::string nombre = motor.FieldName(f);
        if (motor.FieldType(nombre) == "C") motor.Write(nombre, xbase::kKindText, "FUZZ");
        if (motor.FieldType(nombre) == "N") {
          const double uno = 1;
          motor.Write(nombre, xbase::kKindDouble, &uno);
        }
      }
      motor.GoTo(1);
      motor.Delete();
    }
    LeerCampos(motor);
    RecorrerEtiquetas(motor, clave, true);
  }
  motor.CloseAll();
  return 0;
}
