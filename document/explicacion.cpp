// The explanation of a result row, written from the trail the run kept (CExplicacion and the
// steps of its lot). Each line is one string resource with its figures filled in as texts, so a
// translation can order its words freely and the figures are written once, here, the same way
// in every language.

#include "document/explicacion.h"

#include <algorithm>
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
  kDerechosMismoDia,  // 62032
};

// Units, plurals and the other pieces the lines above are written with.
enum : int {
  kPeseta = CADENA_EXPLICACION_PIEZAS,  // 62050
  kPesetas,
  kTitulo,
  kTitulos,
  kDerecho,
  kDerechos,
  kAnio,
  kAnios,
  kRedondeado,
  kSeDejaEn,
  kAlLlegarResto,
  kGananciaRedondeo,
  kPerdidaRedondeo,
  kDerechosLoteResto,
  kDerechosIgual,
  kDerechosSinImporte,
  kMotivoSinValor,
  kMotivoSinImporte,
  kMotivoAmbos,
  kPasoVentaEntera,
  kCubreResto,  // 62070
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
  // One line of the text. An abbreviation that ends a sentence ("ptas." before the text's own
  // full stop) keeps a single point.
  void Linea(int sangria, int cadena, std::initializer_list<CArgumento> argumentos) {
    texto += std::string(static_cast<size_t>(sangria), ' ');
    texto += UnPunto(Rellenar(cadena, argumentos));
    texto += '\n';
  }
  // The heading: the description is the holder's own text and is written as it is.
  void Cabecera(int cadena, std::initializer_list<CArgumento> argumentos) {
    texto += Rellenar(cadena, argumentos);
    texto += '\n';
  }
  std::string Rellenar(int cadena, std::initializer_list<CArgumento> argumentos) {
    return RellenarTexto(entorno.Cadena(cadena), argumentos);
  }
  std::string Cadena(int n) { return entorno.Cadena(n); }

  // A figure with its unit, singular for exactly one.
  std::string Unidad(double valor, int singular, int plural) {
    return Rellenar(valor == 1 ? singular : plural, {CifraExplicada(valor)});
  }
  std::string Ptas(double valor) { return Unidad(valor, kPeseta, kPesetas); }
  std::string Titulos(double valor) { return Unidad(valor, kTitulo, kTitulos); }
  std::string Derechos(double valor) { return Unidad(valor, kDerecho, kDerechos); }
  std::string Anios(double valor) { return Unidad(valor, kAnio, kAnios); }
  // The end of a sum: the figure worked out and, when the row or the lot keeps another one, the
  // figure kept ("666,6667, redondeado a 667 ptas."). Only the kept figure carries the unit.
  std::string Resultado(double calculado, double usado) {
    if (calculado == usado) return Ptas(usado);
    return Rellenar(Redondear(calculado) == usado ? kRedondeado : kSeDejaEn,
                    {CifraExplicada(calculado), Ptas(usado)});
  }
  std::string texto;

 private:
  static std::string UnPunto(std::string t) {
    for (size_t i = t.find(".."); i != std::string::npos; i = t.find("..", i)) t.erase(i, 1);
    return t;
  }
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

// Why a value of a gain or loss is nothing: the lot had no value left, the sale brought nothing
// for it, or both; empty when neither figure is nothing.
std::string MotivoCero(CRedactor& red, double adquisicion, double transmision) {
  if (adquisicion == 0 && transmision == 0) return red.Cadena(kMotivoAmbos);
  if (adquisicion == 0) return red.Cadena(kMotivoSinValor);
  if (transmision == 0) return red.Cadena(kMotivoSinImporte);
  return "";
}

}  // namespace

std::string CifraPlana(double valor) {
  if (!std::isfinite(valor)) return valor != valor ? "NaN" : (valor > 0 ? "inf" : "-inf");
  char texto[512];
  std::snprintf(texto, sizeof texto, "%.4f", valor);
  std::string t = texto;
  t.erase(t.find_last_not_of('0') + 1);
  if (!t.empty() && t.back() == '.') t.pop_back();
  if (t == "-0") t = "0";
  return t;
}

std::string CifraExplicada(double valor) {
  const std::string t = CifraPlana(valor);
  if (!std::isfinite(valor)) return t;
  // Thousands with points and decimals after a comma, as the grid writes its figures.
  const size_t coma = t.find('.');
  std::string decimales = coma == std::string::npos ? "" : "," + t.substr(coma + 1);
  std::string entera = t.substr(0, coma);
  const size_t signo = !entera.empty() && entera[0] == '-' ? 1 : 0;
  for (size_t i = entera.size(); i > signo + 3; i -= 3) entera.insert(i - 3, ".");
  return entera + decimales;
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
  red.Cabecera(kCabecera, {grupo == 0 ? "F2" : "F3", std::to_string(fila + 1),
                           SinBlancosFinales(evento.descrip)});
  const std::string fechaEvento = FechaGuardada(evento.fecha);
  if (e->codigo == 'T') {
    red.Linea(2, kVenta, {fechaEvento, red.Titulos(e->titulosEvento), red.Ptas(e->importeEvento)});
  } else if (e->codigo == 'V') {
    red.Linea(2, kVentaDerechos,
              {fechaEvento, red.Derechos(e->titulosEvento), red.Ptas(e->importeEvento),
               c(e->importeEvento), c(e->titulosEvento), red.Ptas(e->k)});
  } else {
    red.Linea(2, kDA, {fechaEvento, red.Ptas(e->importeEvento), red.Titulos(e->t)});
  }

  if (e->lote >= 0) {
    const COperacion& lote = ops[static_cast<size_t>(e->lote)];
    red.Linea(2, kLote,
              {FechaGuardada(lote.fecha), red.Titulos(lote.ntitul_1), red.Ptas(lote.importe)});
    const std::vector<CPasoLote> historia = valoracion.HistoriaDe(*e);
    if (!historia.empty()) red.Linea(2, kAntes, {});
    for (const CPasoLote& p : historia) {
      const std::string f = Fecha(p.fecha);
      switch (p.codigo) {
        case 'T': {
          const double vendidos = p.titulosAntes - p.titulosDespues;
          if (p.titulosDespues == 0) {
            red.Linea(4, kPasoVentaEntera, {f, red.Titulos(p.titulosAntes)});
            break;
          }
          red.Linea(4, kPasoVenta,
                    {f, red.Titulos(vendidos), c(p.titulosAntes), c(p.valorAntes), c(vendidos),
                     c(p.titulosAntes), red.Ptas(p.parte), red.Titulos(p.titulosDespues),
                     c(p.valorAntes), c(p.parte), red.Resultado(p.sinRedondear, p.valorDespues)});
          break;
        }
        case 'V':
          red.Linea(4, kPasoDerechos,
                    {f, red.Ptas(p.parte), c(p.valorAntes), c(p.parte),
                     red.Resultado(p.sinRedondear, p.valorDespues)});
          break;
        case 'L':
          red.Linea(4, kPasoLiberadas,
                    {f, red.Titulos(p.titulosDespues - p.titulosAntes), c(p.sinRedondear),
                     red.Titulos(p.titulosAntes), red.Titulos(p.titulosDespues)});
          break;
        default:
          red.Linea(4, kPasoDA,
                    {f, red.Ptas(p.parte), c(p.valorAntes), c(p.parte),
                     red.Resultado(p.sinRedondear, p.valorDespues)});
          break;
      }
    }
  }

  if (e->codigo == 'T') {
    // The first lot the sale meets takes it whole; a later one what the earlier lots left.
    const bool primerLote = e->s == e->titulosEvento && e->m == e->importeEvento;
    if (primerLote)
      red.Linea(2, kAlLlegar, {red.Titulos(e->r), red.Ptas(e->v)});
    else
      red.Linea(2, kAlLlegarResto,
                {red.Titulos(e->r), red.Ptas(e->v), red.Titulos(e->s), red.Ptas(e->m)});
    if (e->agotado) {
      red.Linea(2, kAgotado,
                {red.Titulos(e->r), c(e->r), c(e->m), c(e->s), red.Resultado(e->x, r.valor_trans),
                 red.Resultado(e->v, r.valor_adq)});
    } else {
      red.Linea(2, primerLote ? static_cast<int>(kCubre) : static_cast<int>(kCubreResto),
                {red.Titulos(e->s), c(e->v), c(e->s), c(e->r), red.Resultado(e->x, r.valor_adq),
                 red.Resultado(e->m, r.valor_trans)});
    }
    // The row's figures are the rounded ones; a lot that covers the sale takes its sign from the
    // unrounded ones, which only show when the rounded ones are the same.
    const double adq = r.valor_adq, trans = r.valor_trans;
    // A value of nothing says why: no value left in the lot, nothing left of the sale for it.
    if (r.signo == '-')
      red.Linea(2, kNiGananciaNiPerdida, {red.Ptas(adq), MotivoCero(red, adq, trans)});
    else if (adq < trans)
      red.Linea(2, kGanancia,
                {red.Ptas(trans - adq), red.Ptas(trans), red.Ptas(adq),
                 adq == 0 ? red.Cadena(kMotivoSinValor) : ""});
    else if (adq > trans)
      red.Linea(2, kPerdida,
                {red.Ptas(adq - trans), red.Ptas(adq), red.Ptas(trans),
                 trans == 0 ? red.Cadena(kMotivoSinImporte) : ""});
    else if (e->agotado)
      red.Linea(2, kGananciaIgual, {red.Ptas(adq), MotivoCero(red, adq, trans)});
    else
      red.Linea(2, r.signo == 'D' ? kPerdidaRedondeo : kGananciaRedondeo,
                {red.Ptas(e->x), red.Ptas(e->m), red.Ptas(adq)});
  } else if (e->codigo == 'V') {
    const double derechos = std::min(e->r, e->s);
    if (e->r <= e->s)
      red.Linea(2, kDerechosLote,
                {red.Titulos(e->r), red.Ptas(e->v), red.Derechos(derechos), c(derechos), c(e->k),
                 red.Ptas(e->x)});
    else
      red.Linea(2, kDerechosLoteResto,
                {red.Titulos(e->r), red.Ptas(e->v), red.Derechos(derechos), c(derechos), c(e->k),
                 red.Ptas(e->x)});
    if (e->v > 0 && r.valor_trans != 0)
      red.Linea(2, kDerechosExceso,
                {c(e->v), c(e->x), red.Resultado(e->v - e->x, e->w), red.Ptas(r.valor_trans)});
    else if (e->v > 0)
      red.Linea(2, kDerechosIgual, {c(e->v), c(e->x), red.Resultado(e->v - e->x, e->w)});
    else if (r.valor_trans != 0)
      red.Linea(2, kDerechosSinValor, {red.Ptas(e->v), red.Resultado(e->x, r.valor_trans)});
    else
      red.Linea(2, kDerechosSinImporte, {red.Ptas(e->v)});
  } else {
    red.Linea(2, kDALote,
              {red.Titulos(e->r), red.Ptas(e->v), c(e->r), c(e->m), c(e->t), red.Ptas(e->x)});
    red.Linea(2, kDAExceso,
              {c(e->v), c(e->x), red.Resultado(e->v - e->x, e->w), red.Ptas(r.valor_trans)});
  }

  const std::string grupoTexto = red.Cadena(grupo == 0 ? kGrupoF2 : kGrupoF3);
  if (e->codigo == 'D') {
    red.Linea(2, kFechasDA, {});
  } else if (e->mismaFecha) {
    red.Linea(2, e->codigo == 'T' ? kMismoDia : kDerechosMismoDia, {});
  } else {
    red.Linea(2, kTenencia,
              {Fecha(r.fecha_adq), Fecha(r.fecha_trans), red.Anios(r.anios), grupoTexto});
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
    red.Linea(
        4, kCompra,
        {FechaGuardada(compra.fecha), red.Titulos(compra.ntitul_1), red.Ptas(compra.importe)});
  }
  return red.texto;
}

std::string MarcaAviso(const CValoracion& valoracion, int grupo, int fila, CEntorno& entorno) {
  const CExplicacion* e = Buscar(valoracion, grupo, fila);
  if (e == nullptr || e->compras.empty()) return "";
  return entorno.Cadena(kMarca);
}

std::string TextoSinAvisos(CEntorno& entorno) { return entorno.Cadena(kSinAvisos); }
