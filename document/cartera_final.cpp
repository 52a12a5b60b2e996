#include "document/cartera_final.h"

#include "document/ajustar.h"
#include "document/explicacion.h"
#include "store/codificacion.h"
#include "store/textos.h"

std::vector<CValorFinal> CarteraFinal(const std::vector<COperacion>& valoradas) {
  std::vector<CValorFinal> cartera;
  std::string actual;
  bool hayActual = false;
  CValorFinal valor;
  auto Cerrar = [&] {
    if (hayActual && !valor.lotes.empty()) cartera.push_back(std::move(valor));
    valor = CValorFinal();
  };
  for (const COperacion& op : valoradas) {
    const std::string descripcion = SinBlancosFinales(op.descrip);
    if (!hayActual || descripcion != actual) {
      Cerrar();
      actual = descripcion;
      hayActual = true;
      valor.descripcion = descripcion;
    }
    if (op.consistente == 0) valor.inconsistente = true;
    if (op.operac != CODIGO_ADQ || op.ntitul_2 == 0) continue;
    valor.lotes.push_back({op.fecha, op.ntitul_2, op.valor});
    valor.titulos += op.ntitul_2;
    valor.valor += op.valor;
  }
  Cerrar();
  return cartera;
}

std::string CampoCsv(const std::string& utf8) {
  if (utf8.find_first_of(";\"\r\n") == std::string::npos) return utf8;
  std::string t = "\"";
  for (char c : utf8) {
    if (c == '"') t += '"';
    t += c;
  }
  return t + "\"";
}

std::string CifraCsv(double valor) {
  std::string t = CifraExplicada(valor);
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

std::string FechaLoteFinal(const CLoteFinal& lote) {
  const std::string f = FechaDDMMAAAA(lote.fecha);
  if (f.size() != 8 || f == "        ") return "";
  return f.substr(0, 2) + "/" + f.substr(2, 2) + "/" + f.substr(4, 4);
}

std::string TextoCarteraFinal(const std::vector<CValorFinal>& cartera) {
  std::string t;
  for (const CValorFinal& v : cartera) {
    t += AUtf8(v.descripcion) + "\t" + CifraExplicada(v.titulos) + "\t" + CifraExplicada(v.valor) +
         "\t" + (v.inconsistente ? "*" : "") + "\n";
    for (const CLoteFinal& l : v.lotes)
      t += "\t" + FechaLoteFinal(l) + "\t" + CifraExplicada(l.titulos) + "\t" +
           CifraExplicada(l.valor) + "\n";
  }
  return t;
}

std::string CsvCarteraFinal(const std::vector<CValorFinal>& cartera,
                            const std::vector<std::string>& cabecera) {
  std::string csv = "\xEF\xBB\xBF";
  for (size_t i = 0; i < cabecera.size(); ++i) {
    if (i > 0) csv += ';';
    csv += CampoCsv(cabecera[i]);
  }
  csv += "\r\n";
  for (const CValorFinal& v : cartera) {
    const std::string nombre = CampoCsv(AUtf8(v.descripcion));
    for (const CLoteFinal& l : v.lotes) {
      csv += nombre + ";" + FechaLoteFinal(l) + ";" + CifraCsv(l.titulos) + ";" +
             CifraCsv(l.valor) + "\r\n";
    }
  }
  return csv;
}
