// The explanation of a result row, written from the trail the run kept (CExplicacion and the
// steps of its lot). Each line is one string resource with its figures filled in as texts, so a
// translation can order its words freely and the figures are written once, here, the same way
// in every language.

#include "document/explicacion.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "document/redondear.h"
#include "document/valoracion.h"
#include "store/entorno.h"
#include "store/recursos.h"
#include "store/textos.h"

namespace {

enum : int {
  kCabecera = CADENA_EXPLICACION_PRIMERA,  // 62001
  kVenta,
  kVentaDerechos,
  kDA,
  kLote,
  kAntes,
  kPasoVenta,
  kPasoDerechos,
  kPasoLiberadas,
  kPasoDA,
  kAlLlegar,
  kAgotado,
  kCubre,
  kGanancia,
  kPerdida,
  kNiGananciaNiPerdida,
  kGananciaIgual,
  kDerechosLote,
  kDerechosExceso,
  kDerechosSinValor,
  kDALote,
  kDAExceso,
  kMismoDia,
  kTenencia,
  kGrupoF2,
  kGrupoF3,
  kFechasDA,
  kAviso,
  kCompra,
  kSinAvisos,
  kMarca,
  kDerechosMismoDia,
};

std::string Fecha(const std::string& ddmmaaaa) {
  if (ddmmaaaa.size() != 8) return ddmmaaaa;
  return ddmmaaaa.substr(0, 2) + "/" + ddmmaaaa.substr(2, 2) + "/" + ddmmaaaa.substr(4, 4);
}

std::string FechaGuardada(const std::string& aaaammdd) {
  if (aaaammdd.size() != 8) return aaaammdd;
  return aaaammdd.substr(6, 2) + "/" + aaaammdd.substr(4, 2) + "/" + aaaammdd.substr(0, 4);
}

class CRedactor {
 public:
  explicit CRedactor(CEntorno& entorno) : entorno(entorno) {}
  void Linea(int sangria, int cadena, std::initializer_list<CArgumento> argumentos) {
    texto += std::string(static_cast<size_t>(sangria), ' ');
    texto += RellenarTexto(entorno.Cadena(cadena), argumentos);
    texto += '\n';
  }
  std::string Cadena(int n) { return entorno.Cadena(n); }
  std::string texto;

 private:
  CEntorno& entorno;
};

const CExplicacion* Buscar(const CValoracion& valoracion, int grupo, int fila) {
  if ((grupo != 0 && grupo != 1) || fila < 0) return nullptr;
  const auto& explicaciones = valoracion.Explicaciones(grupo);
  if (static_cast<size_t>(fila) >= explicaciones.size() ||
      explicaciones.size() != valoracion.Filas(grupo).size())
    return nullptr;
  return &explicaciones[static_cast<size_t>(fila)];
}

}  // namespace

std::string CifraExplicada(double valor) {
  if (!std::isfinite(valor)) return valor != valor ? "NaN" : (valor > 0 ? "inf" : "-inf");
  char texto[512];
  std::snprintf(texto, sizeof texto, "%.4f", valor);
  std::string t = texto;
  t.erase(t.find_last_not_of('0') + 1);
  if (!t.empty() && t.back() == '.') t.pop_back();
  if (t == "-0") t = "0";
  return t;
}

std::string TextoExplicacion(const CValoracion& valoracion, int grupo, int fila,
                             CEntorno& entorno) {
  const CExplicacion* e = Buscar(valoracion, grupo, fila);
  if (e == nullptr || e->evento < 0) return "";
  const std::vector<COperacion>& ops = valoracion.Operaciones();
  const CResultado& r = valoracion.Filas(grupo)[static_cast<size_t>(fila)];
  const COperacion& evento = ops[static_cast<size_t>(e->evento)];
  auto c = CifraExplicada;

  CRedactor red(entorno);
  red.Linea(
      0, kCabecera,
      {grupo == 0 ? "F2" : "F3", std::to_string(fila + 1), SinBlancosFinales(evento.descrip)});
  const std::string fechaEvento = FechaGuardada(evento.fecha);
  if (e->codigo == 'T') {
    red.Linea(2, kVenta, {fechaEvento, c(e->titulosEvento), c(e->importeEvento)});
  } else if (e->codigo == 'V') {
    red.Linea(2, kVentaDerechos,
              {fechaEvento, c(e->titulosEvento), c(e->importeEvento), c(e->importeEvento),
               c(e->titulosEvento), c(e->k)});
  } else {
    red.Linea(2, kDA, {fechaEvento, c(e->importeEvento), c(e->t)});
  }

  if (e->lote >= 0) {
    const COperacion& lote = ops[static_cast<size_t>(e->lote)];
    red.Linea(2, kLote, {FechaGuardada(lote.fecha), c(lote.ntitul_1), c(lote.importe)});
    const std::vector<CPasoLote> historia = valoracion.HistoriaDe(*e);
    if (!historia.empty()) red.Linea(2, kAntes, {});
    for (const CPasoLote& p : historia) {
      const std::string f = Fecha(p.fecha);
      switch (p.codigo) {
        case 'T':
          red.Linea(4, kPasoVenta,
                    {f, c(p.titulosAntes - p.titulosDespues), c(p.parte), c(p.titulosDespues),
                     c(p.valorDespues)});
          break;
        case 'V':
          red.Linea(
              4, kPasoDerechos,
              {f, c(p.parte), c(p.valorAntes), c(p.parte), c(p.sinRedondear), c(p.valorDespues)});
          break;
        case 'L':
          red.Linea(4, kPasoLiberadas,
                    {f, c(p.titulosDespues - p.titulosAntes), c(p.sinRedondear), c(p.titulosAntes),
                     c(p.titulosDespues)});
          break;
        default:
          red.Linea(
              4, kPasoDA,
              {f, c(p.parte), c(p.valorAntes), c(p.parte), c(p.sinRedondear), c(p.valorDespues)});
          break;
      }
    }
  }

  if (e->codigo == 'T') {
    red.Linea(2, kAlLlegar, {c(e->r), c(e->v), c(e->s), c(e->m)});
    if (e->agotado) {
      red.Linea(2, kAgotado,
                {c(e->r), c(e->m), c(e->s), c(e->x), c(r.valor_trans), c(e->v), c(r.valor_adq)});
    } else {
      red.Linea(2, kCubre,
                {c(e->v), c(e->s), c(e->r), c(e->x), c(r.valor_adq), c(e->m), c(r.valor_trans)});
    }
    // A sold-out lot compares the rounded values, a lot that covers the sale the unrounded ones.
    const double adq = e->agotado ? r.valor_adq : e->x;
    const double trans = e->agotado ? r.valor_trans : e->m;
    if (r.signo == 'D')
      red.Linea(2, kPerdida, {c(adq), c(trans)});
    else if (r.signo == '-')
      red.Linea(2, kNiGananciaNiPerdida, {c(adq), c(trans)});
    else if (adq == trans)
      red.Linea(2, kGananciaIgual, {c(adq), c(trans)});
    else
      red.Linea(2, kGanancia, {c(adq), c(trans)});
  } else if (e->codigo == 'V') {
    red.Linea(2, kDerechosLote, {c(e->r), c(e->v), c(e->r), c(e->s), c(e->k), c(e->x)});
    if (e->v > 0)
      red.Linea(2, kDerechosExceso, {c(e->v), c(e->x), c(e->v - e->x), c(e->w), c(r.valor_trans)});
    else
      red.Linea(2, kDerechosSinValor, {c(r.valor_trans)});
  } else {
    red.Linea(2, kDALote, {c(e->r), c(e->v), c(e->r), c(e->m), c(e->t), c(e->x)});
    red.Linea(2, kDAExceso, {c(e->v), c(e->x), c(e->v - e->x), c(e->w), c(r.valor_trans)});
  }

  const std::string grupoTexto = red.Cadena(grupo == 0 ? kGrupoF2 : kGrupoF3);
  if (e->codigo == 'D') {
    red.Linea(2, kFechasDA, {});
  } else if (e->mismaFecha) {
    red.Linea(2, e->codigo == 'T' ? kMismoDia : kDerechosMismoDia, {});
  } else {
    red.Linea(2, kTenencia,
              {Fecha(r.fecha_adq), Fecha(r.fecha_trans), std::to_string(r.anios), grupoTexto});
  }
  return red.texto;
}

std::string TextoAviso(const CValoracion& valoracion, int grupo, int fila, CEntorno& entorno) {
  const CExplicacion* e = Buscar(valoracion, grupo, fila);
  if (e == nullptr || e->compras.empty()) return "";
  CRedactor red(entorno);
  red.Linea(2, kAviso, {Fecha(e->desde), Fecha(e->hasta)});
  for (int i : e->compras) {
    const COperacion& compra = valoracion.Operaciones()[static_cast<size_t>(i)];
    red.Linea(4, kCompra,
              {FechaGuardada(compra.fecha), CifraExplicada(compra.ntitul_1),
               CifraExplicada(compra.importe)});
  }
  return red.texto;
}

std::string MarcaAviso(const CValoracion& valoracion, int grupo, int fila, CEntorno& entorno) {
  const CExplicacion* e = Buscar(valoracion, grupo, fila);
  if (e == nullptr || e->compras.empty()) return "";
  return entorno.Cadena(kMarca);
}

std::string TextoSinAvisos(CEntorno& entorno) { return entorno.Cadena(kSinAvisos); }
