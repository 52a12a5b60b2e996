/*
 * Turns valuation result rows into two texts: a tab-separated clipboard table for one group and a
 * semicolon-separated CSV covering several groups. Both split the headings with Cabeceras, take
 * each row's gain or loss from Diferencia and join cells with Unir, which escapes nothing. The CSV
 * path therefore passes every field through csv::Texto or csv::Cifra before csv::Linea joins them.
 * No state is kept between calls.
 */
#include "document/tabla_resultados.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "store/codificacion.h"

double Diferencia(const CResultado& fila) { return fila.valor_trans - fila.valor_adq; }

CTotalesGrupo TotalesGrupo(const std::vector<CResultado>& filas) {
  CTotalesGrupo t;
  for (const CResultado& fila : filas) {
    t.transmision += fila.valor_trans;
    t.adquisicion += fila.valor_adq;
    // A zero difference counts as a gain. Differences of 200 and -50 give ganancias 200, perdidas
    // -50 and neto 150.
    const double d = Diferencia(fila);
    (d >= 0 ? t.ganancias : t.perdidas) += d;
  }
  t.neto = t.ganancias + t.perdidas;
  return t;
}

std::string TextoImporte(double valor) {
  // The largest double prints as 309 digits, so with a sign it still fits and is never cut.
  char texto[512];
  std::snprintf(texto, sizeof texto, "%.0f", valor);
  const std::string t = texto;
  // A value such as -0.4 rounds to "-0" and loses its sign here.
  return t == "-0" ? "0" : t;
}

std::string DescripcionSinRelleno(const CResultado& fila) {
  std::string d = TextosCeldas(fila)[0];
  const size_t fin = d.find_last_not_of(' ');
  // When the text is empty or all blanks, no last character is found and everything is erased.
  d.erase(fin == std::string::npos ? 0 : fin + 1);
  return d;
}

namespace {

// The headings of string 61247 as cells.
std::vector<std::string> Cabeceras(const CTextosTabla& textos) {
  std::vector<std::string> celdas;
  size_t inicio = 0;
  while (true) {
    const size_t tab = textos.cabecera.find('\t', inicio);
    // For the last heading tab is npos; the length is then larger than what remains, and substr
    // stops at the end of the text.
    celdas.push_back(textos.cabecera.substr(inicio, tab - inicio));
    if (tab == std::string::npos) break;
    inicio = tab + 1;
  }
  celdas.push_back(textos.diferencia);
  return celdas;
}

std::string Unir(const std::vector<std::string>& celdas, char separador) {
  std::string linea;
  for (size_t i = 0; i < celdas.size(); ++i) {
    if (i > 0) linea += separador;
    linea += celdas[i];
  }
  return linea;
}

}  // namespace

std::string TextoTablaPortapapeles(const std::vector<CResultado>& filas,
                                   const std::vector<bool>& avisos, const CTextosTabla& textos) {
  std::string texto = Unir(Cabeceras(textos), '\t') + "\n";
  bool marcada = false;
  for (size_t i = 0; i < filas.size(); ++i) {
    const std::array<std::string, 6> celdas = TextosCeldas(filas[i]);
    std::vector<std::string> linea(celdas.begin(), celdas.end());
    linea[0] = DescripcionSinRelleno(filas[i]);
    if (i < avisos.size() && avisos[i]) {
      linea[0] += std::string(" ") + MARCA_AVISO;
      marcada = true;
    }
    linea.push_back(TextoImporte(Diferencia(filas[i])));
    texto += Unir(linea, '\t') + "\n";
  }
  const CTotalesGrupo t = TotalesGrupo(filas);
  // Six tabs put the figure in column seven, under the difference heading. The total line's four
  // tabs reach column five, for transmission, acquisition and net. A change in the columns must
  // change these counts.
  texto += textos.ganancias + "\t\t\t\t\t\t" + TextoImporte(t.ganancias) + "\n";
  texto += textos.perdidas + "\t\t\t\t\t\t" + TextoImporte(t.perdidas) + "\n";
  texto += textos.total + "\t\t\t\t" + TextoImporte(t.transmision) + "\t" +
           TextoImporte(t.adquisicion) + "\t" + TextoImporte(t.neto) + "\n";
  texto += "\n" + textos.nota_diferencia + "\n";
  if (marcada) texto += std::string(MARCA_AVISO) + " " + textos.nota_aviso + "\n";
  return texto;
}

namespace csv {

std::string Texto(const std::string& cp1252) {
  std::string t = AUtf8(cp1252);
  // A cell a spreadsheet would evaluate stays the text it is.
  if (!t.empty() &&
      (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@' || t[0] == '\t' || t[0] == '\r'))
    t.insert(0, 1, '\'');
  // The apostrophe is already in place, so it ends up inside any quotes. Blanks at either end also
  // force quoting.
  if (t.find_first_of(";\"\r\n") == std::string::npos && (t.empty() || t.front() != ' ') &&
      (t.empty() || t.back() != ' '))
    return t;
  std::string citado = "\"";
  for (char c : t) {
    // The text 5" comes out as "5""".
    if (c == '"') citado += '"';
    citado += c;
  }
  return citado + "\"";
}

std::string Cifra(double valor) {
  // NaN and infinity become an empty field.
  if (!std::isfinite(valor)) return "";
  char texto[512];
  std::snprintf(texto, sizeof texto, "%.4f", valor);
  std::string t = texto;
  // The four fixed decimals stop this from eating the zeros of a whole number: 1200.0000 becomes
  // "1200." and then "1200", while 12.5000 becomes "12,5".
  t.erase(t.find_last_not_of('0') + 1);
  if (!t.empty() && t.back() == '.') t.pop_back();
  // Tiny negatives such as -0.00001 reach this point as "-0".
  if (t == "-0") t = "0";
  const size_t punto = t.find('.');
  if (punto != std::string::npos) t[punto] = ',';
  return t;
}

std::string Linea(const std::vector<std::string>& campos) { return Unir(campos, ';') + "\r\n"; }

}  // namespace csv

std::string CsvResultados(const std::vector<CGrupoCsv>& grupos, const CTextosTabla& textos,
                          const std::string& grupo_cabecera, const std::string& aviso_cabecera) {
  std::vector<std::string> cabecera = {csv::Texto(grupo_cabecera)};
  for (const std::string& c : Cabeceras(textos)) cabecera.push_back(csv::Texto(c));
  cabecera.push_back(csv::Texto(aviso_cabecera));
  std::string salida = std::string(csv::BOM) + csv::Linea(cabecera);
  for (const CGrupoCsv& g : grupos) {
    for (size_t i = 0; i < g.filas.size(); ++i) {
      const CResultado& f = g.filas[i];
      // Only the two dates, cells 2 and 3, are used from here. The figures come from the row
      // itself through csv::Cifra, so they keep their decimals and a negative one gets no
      // apostrophe.
      const std::array<std::string, 6> celdas = TextosCeldas(f);
      salida +=
          csv::Linea({csv::Texto(g.grupo), csv::Texto(DescripcionSinRelleno(f)),
                      csv::Cifra(f.ntitulos), csv::Texto(celdas[2]), csv::Texto(celdas[3]),
                      csv::Cifra(f.valor_trans), csv::Cifra(f.valor_adq), csv::Cifra(Diferencia(f)),
                      csv::Texto(i < g.avisos.size() ? g.avisos[i] : std::string())});
    }
  }
  return salida;
}
