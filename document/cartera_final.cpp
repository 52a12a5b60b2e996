/*
 * Groups valued operations into securities with their remaining lots in a single pass, then writes
 * the result as text or CSV. A security closes when the description changes, so its operations
 * must arrive together or it would appear more than once.
 */
#include "document/cartera_final.h"

#include "document/ajustar.h"
#include "document/explicacion.h"
#include "document/tabla_resultados.h"
#include "store/codificacion.h"
#include "store/textos.h"

std::vector<CValorFinal> CarteraFinal(const std::vector<COperacion>& valoradas) {
  std::vector<CValorFinal> cartera;
  std::string actual;
  bool hayActual = false;
  CValorFinal valor;
  auto Cerrar = [&] {
    // A security without remaining lots is dropped here, even if marked inconsistent.
    if (hayActual && !valor.lotes.empty()) cartera.push_back(std::move(valor));
    valor = CValorFinal();
  };
  for (const COperacion& op : valoradas) {
    const std::string descripcion = SinBlancosFinales(op.descrip);
    // hayActual tells the start of the list from a first description that is empty.
    if (!hayActual || descripcion != actual) {
      Cerrar();
      actual = descripcion;
      hayActual = true;
      valor.descripcion = descripcion;
    }
    // Comes before the filter below, so an operation of another kind can also mark its security.
    if (op.consistente == 0) valor.inconsistente = true;
    if (op.operac != CODIGO_ADQ || op.ntitul_2 == 0) continue;
    valor.lotes.push_back({op.fecha, op.ntitul_2, op.valor});
    valor.titulos += op.ntitul_2;
    valor.valor += op.valor;
  }
  // No change of description follows the last security, so it is closed here.
  Cerrar();
  return cartera;
}

std::string FechaLoteFinal(const CLoteFinal& lote) {
  const std::string f = FechaDDMMAAAA(lote.fecha);
  // A blank stored date arrives as eight blanks and one of another length as empty text; both give
  // "".
  if (f.size() != 8 || f == "        ") return "";
  return f.substr(0, 2) + "/" + f.substr(2, 2) + "/" + f.substr(4, 4);
}

std::string TextoCarteraFinal(const std::vector<CValorFinal>& cartera) {
  std::string t;
  for (const CValorFinal& v : cartera) {
    // The tab before the mark is written even without a mark, so the line keeps four columns.
    t += AUtf8(v.descripcion) + "\t" + CifraPlana(v.titulos) + "\t" + CifraPlana(v.valor) + "\t" +
         (v.inconsistente ? "*" : "") + "\n";
    for (const CLoteFinal& l : v.lotes)
      t += "\t" + FechaLoteFinal(l) + "\t" + CifraPlana(l.titulos) + "\t" + CifraPlana(l.valor) +
           "\n";
  }
  return t;
}

std::string CsvCarteraFinal(const std::vector<CValorFinal>& cartera,
                            const std::vector<std::string>& cabecera) {
  std::vector<std::string> campos;
  for (const std::string& c : cabecera) campos.push_back(csv::Texto(c));
  std::string texto = std::string(csv::BOM) + csv::Linea(campos);
  for (const CValorFinal& v : cartera) {
    const std::string nombre = csv::Texto(v.descripcion);
    // The name is repeated for each lot, so every data row stands on its own.
    for (const CLoteFinal& l : v.lotes)
      texto += csv::Linea({nombre, FechaLoteFinal(l), csv::Cifra(l.titulos), csv::Cifra(l.valor)});
  }
  return texto;
}
