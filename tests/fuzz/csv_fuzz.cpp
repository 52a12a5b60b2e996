// libFuzzer target for the import of tarvimo-cli: the input is an import file, read by LeerCsv
// (document/lector_csv.h), and every row of five fields goes through the entry rules as the import
// takes it (converted from UTF-8, then ComprobarEntrada of document/entrada.h) with the width of
// the description field of OPERACIONES and with a narrow one. Besides the sanitizers it checks the
// contracts: a file that cannot be read says at which line; rows come in line order after the
// header, their fields without surrounding blanks; an accepted operation is one the store can
// take as it is (a description of the field's width in upper case, one of the five codes, a
// date YYYYMMDD up to 31/12/1999 that the date rules accept, finite numbers, no amount for
// "ACL" and no shares for "DA ").
//
// Built by CMake with -DTARVIMO_FUZZ=ON (clang); scripts/fuzz runs it on corpus/csv.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/ajustar.h"
#include "document/entrada.h"
#include "document/lector_csv.h"
#include "store/codificacion.h"

namespace {

// A broken contract: says which one (the caller's line), then fails as libFuzzer expects.
void Exigir(bool condicion, int linea = __builtin_LINE()) {
  if (condicion) return;
  std::fprintf(stderr, "contract broken at %s:%d\n", __FILE__, linea);
  std::abort();
}

bool SinBlancosAlrededor(const std::string& t) {
  if (t.empty()) return true;
  const auto blanco = [](char c) { return c == ' ' || c == '\t'; };
  return !blanco(t.front()) && !blanco(t.back());
}

void ComprobarAceptada(const COperacion& op, int ancho) {
  Exigir(static_cast<int>(op.descrip.size()) == ancho);
  Exigir(op.descrip.find_first_not_of(' ') != std::string::npos);
  Exigir(MayusculasCp1252(op.descrip) == op.descrip);
  Exigir(op.operac == CODIGO_ADQ || op.operac == CODIGO_TRS || op.operac == CODIGO_VD ||
         op.operac == CODIGO_ACL || op.operac == CODIGO_DA);
  Exigir(op.fecha.size() == 8 && op.fecha.find_first_not_of("0123456789") == std::string::npos);
  Exigir(op.fecha <= "19991231");
  CAjustar ajustar;
  const std::string ddmmaaaa =
      op.fecha.substr(6, 2) + op.fecha.substr(4, 2) + op.fecha.substr(0, 4);
  Exigir(ajustar.EsFechaValida(ddmmaaaa));
  if (op.operac == CODIGO_DA) Exigir(op.fecha >= "19920101" && op.ntitul_1 == 0);
  if (op.operac == CODIGO_ACL) Exigir(op.importe == 0);
  Exigir(std::isfinite(op.ntitul_1) && std::isfinite(op.importe));
  Exigir(op.idtitular.empty() && op.registro == -1 && op.n_orden == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
  const std::string texto(reinterpret_cast<const char*>(datos), tamano);
  const CFicheroCsv csv = LeerCsv(texto);
  if (!csv.error.empty()) {
    Exigir(csv.lineaError >= 1);
    return 0;
  }
  int anterior = 1;
  for (const CFilaCsv& fila : csv.filas) {
    Exigir(fila.linea > anterior);
    anterior = fila.linea;
    for (const std::string& campo : fila.campos) Exigir(SinBlancosAlrededor(campo));
    if (fila.campos.size() != 5) continue;
    COperacionTecleada t;
    t.descripcion = DeUtf8(fila.campos[0]);
    t.codigo = DeUtf8(fila.campos[1]);
    t.fecha = DeUtf8(fila.campos[2]);
    t.titulos = DeUtf8(fila.campos[3]);
    t.importe = DeUtf8(fila.campos[4]);
    for (int ancho : {30, 4}) {
      COperacion op;
      if (ComprobarEntrada(t, ancho, &op) == EFalloEntrada::kNinguno) ComprobarAceptada(op, ancho);
    }
    bool valida = false;
    const std::string fecha = CompletarFechaTecleada(t.fecha, &valida);
    Exigir(fecha.empty() || (valida && fecha.size() == 10 && fecha[2] == '/' && fecha[5] == '/'));
  }
  return 0;
}
