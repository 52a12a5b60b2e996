/*
 * Prepares and reads the two sides of a comparison between computed results and a printed PDF.
 * Operations go in through the entry rules and the document, and the valued rows are read back
 * from a results file. On the printed side, TextoPdf extracts the text and FilasDelTexto splits
 * its rows into words, while PalabrasDeFila gives the words expected of a computed row.
 */
#include "resultados_apoyo.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <iomanip>
#include <sstream>

#include "document/doc.h"
#include "document/entrada.h"
#include "document/tabla_resultados.h"
#include "ejecutar.h"
#include "store/configuracion.h"

bool CrearTitular(CInstalacionPrueba& inst, const std::string& nombre,
                  const std::vector<COperacionEscrita>& operaciones) {
  CDoc doc(inst.Entorno());
  if (!doc.NuevoDocumento()) return false;
  doc.CargarTitulares(true);
  const std::string creado = doc.NuevoTitular();
  if (creado.empty() || !doc.RenombrarTitular(creado, nombre)) return false;
  if (!doc.AbrirTitular(nombre)) return false;
  doc.SeleccionarTitular(nombre);
  std::vector<COperacion> nuevas;
  for (const COperacionEscrita& e : operaciones) {
    COperacionTecleada t;
    t.descripcion = e.descripcion;
    t.codigo = e.codigo;
    t.fecha = e.fecha;
    // Fixed notation: the entry rules take digits and one decimal separator, never "9.87654e+06".
    std::ostringstream titulos, importe;
    // 1234.5 becomes "1234.5000" as titulos and "1234.50" as importe.
    titulos << std::fixed << std::setprecision(4) << e.titulos;
    importe << std::fixed << std::setprecision(2) << e.importe;
    t.titulos = titulos.str();
    t.importe = importe.str();
    COperacion op;
    // The import comes after the loop, so one rejected operation means that none is imported.
    if (ComprobarEntrada(t, doc.AnchoDescripcion(), &op) != EFalloEntrada::kNinguno) return false;
    nuevas.push_back(op);
  }
  if (doc.ImportarOperaciones(nuevas) != static_cast<int>(nuevas.size())) return false;
  doc.CerrarTitular(nombre);
  doc.CerrarDocumento();
  return true;
}

// An empty vector can mean that the document or the holder did not open, as well as that no rows
// were read.
std::vector<CResultado> ValorarYLeer(CInstalacionPrueba& inst, const std::string& nombre,
                                     int grupo) {
  std::vector<CResultado> filas;
  CDoc doc(inst.Entorno());
  if (!doc.NuevoDocumento()) return filas;
  doc.CargarTitulares(true);
  if (!doc.AbrirTitular(nombre)) return filas;
  doc.SeleccionarTitular(nombre);
  doc.Valorar();
  LeerResultados(RutaResultados(inst.Entorno().Configuracion().DirectorioLocal(), grupo), &filas);
  doc.CerrarTitular(nombre);
  doc.CerrarDocumento();
  return filas;
}

// Pages count from 1, and an `ultima` of 0 or less reads to the end. The layout option keeps a
// table row on one line, which FilasDelTexto relies on. A failed run gives an empty string.
std::string TextoPdf(const std::string& ruta, int primera, int ultima) {
  std::vector<std::string> args = {"/usr/bin/pdftotext", "-layout", "-f", std::to_string(primera)};
  if (ultima > 0) {
    args.push_back("-l");
    args.push_back(std::to_string(ultima));
  }
  args.push_back(ruta);
  args.push_back("-");
  const CEjecucion e = Ejecutar(args);
  return e.estado == 0 ? e.salida : std::string();
}

// Gives 0 both when pdfinfo fails and when its output has no page count.
int PaginasPdf(const std::string& ruta) {
  const CEjecucion e = Ejecutar({"/usr/bin/pdfinfo", ruta});
  if (e.estado != 0) return 0;
  const QRegularExpression paginas(QStringLiteral("^Pages:\\s+(\\d+)"),
                                   QRegularExpression::MultilineOption);
  const auto m = paginas.match(QString::fromStdString(e.salida));
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

std::vector<std::vector<std::string>> FilasDelTexto(const std::string& texto) {
  static const QRegularExpression fecha(QStringLiteral("\\d\\d/\\d\\d/\\d\\d\\d\\d"));
  std::vector<std::vector<std::string>> filas;
  for (const QString& linea : QString::fromStdString(texto).split(QLatin1Char('\n'))) {
    auto it = fecha.globalMatch(linea);
    int fechas = 0;
    while (it.hasNext()) {
      it.next();
      ++fechas;
    }
    // Exactly two dates mark a result row; headings and other lines with none or one are dropped.
    if (fechas != 2) continue;
    std::vector<std::string> palabras;
    // Runs of blanks between columns leave no empty words, but a description of two words takes
    // two entries.
    for (const QString& p : linea.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      palabras.push_back(p.toStdString());
    filas.push_back(palabras);
  }
  return filas;
}

std::vector<std::string> PalabrasDeFila(const CResultado& fila) {
  std::vector<std::string> palabras;
  for (std::string t : TextosCeldas(fila)) {
    // descrip keeps the blanks that pad the field; a printed line does not show them.
    t.erase(t.find_last_not_of(' ') + 1);
    // In an all-blank cell the search gives npos, and npos + 1 wraps to 0, so the erase empties
    // the text and the cell adds no word.
    if (!t.empty()) palabras.push_back(t);
  }
  // The raw difference closes every row.
  palabras.push_back(TextoImporte(Diferencia(fila)));
  return palabras;
}

// Points go only when each is followed by a group of three digits: "-1.234.567" becomes
// "-1234567", while "12.50" and "1.234,50" stay as they are.
std::string SinSeparadores(const std::string& palabra) {
  static const QRegularExpression cifra(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})+$"));
  QString p = QString::fromStdString(palabra);
  if (cifra.match(p).hasMatch()) p.remove(QLatin1Char('.'));
  return p.toStdString();
}
