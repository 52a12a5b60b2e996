// The grid control that printed the results is gone, so the printout is drawn here: the page
// header of the results on every page, then the table of seven columns with its heading row. The
// column widths are the grid's (in twips), so the table keeps the proportions of the screen.
#include "shell/impresion_resultados.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <array>

#include "document/explicacion.h"
#include "document/tabla_resultados.h"
#include "document/valoracion.h"
#include "grid/texto.h"
#include "shell/apoyo_dialogos.h"
#include "store/entorno.h"
#include "store/recursos.h"

namespace {

constexpr int kTwipsPorPulgada = 1440;
constexpr int kMargenTwips = 2440;  // top and bottom
// The grid's six columns and the difference, as wide as the acquisition value's.
constexpr std::array<int, 7> kAnchosTwips = {1815, 1155, 1140, 1110, 1440, 1605, 1605};
// Heading texts of the columns; their line break marks the two lines.
constexpr std::array<int, 7> kCabeceras = {22040, 22041, 22042, 22043, 22044, 22045, 22470};

enum Alineacion { IZQUIERDA, CENTRO, DERECHA };
constexpr std::array<Alineacion, 7> kAlineaciones = {IZQUIERDA, DERECHA, CENTRO, CENTRO,
                                                     DERECHA,   DERECHA, DERECHA};

class CPagina {
 public:
  CPagina(QPainter& pintor_, QPagedPaintDevice& dispositivo, const CImpresionResultados& datos_,
          CEntorno& entorno_)
      : pintor(pintor_), datos(datos_), entorno(entorno_) {
    resolucion = dispositivo.logicalDpiY();
    ancho = dispositivo.width();
    alto = dispositivo.height();
    fuente = QFont(QStringLiteral("Arial"));
    fuente.setPointSizeF(10);
    // No ligatures: a reader of the PDF searches for "reflejados", not for its "fl" glyph.
    fuente.setStyleStrategy(QFont::PreferNoShaping);
    fuenteTabla = fuente;
    fuenteTabla.setPointSizeF(9);
    fuenteCabecera = fuenteTabla;
    fuenteCabecera.setBold(true);
    // The grid's widths were made for a narrower face: the bold headings shrink until every
    // line of each fits its column.
    while (fuenteCabecera.pointSizeF() > 6 && !CabenCabeceras(dispositivo)) {
      fuenteCabecera.setPointSizeF(fuenteCabecera.pointSizeF() - 0.5);
    }
    h = QFontMetrics(fuente, &dispositivo).height();
    hFila = QFontMetrics(fuenteTabla, &dispositivo).height() * 5 / 4;
    int total = 0;
    for (int t : kAnchosTwips) total += Twips(t);
    // Paper narrower than the table narrows the columns alike rather than cut the last ones.
    if (total > ancho && total > 0) {
      escalaColumnas = static_cast<double>(ancho) / total;
      total = 0;
      for (int t : kAnchosTwips) total += Columna(t);
    }
    izquierdaTabla = std::max(0, (ancho - total) / 2);
    anchoTabla = total;
  }

  int Twips(int t) const { return t * resolucion / kTwipsPorPulgada; }
  int Columna(int t) const { return static_cast<int>(Twips(t) * escalaColumnas); }

  bool CabenCabeceras(QPaintDevice& dispositivo) const {
    const QFontMetrics medida(fuenteCabecera, &dispositivo);
    for (size_t c = 0; c < kCabeceras.size(); ++c) {
      for (const QString& linea : TextoRecurso(entorno, kCabeceras[c]).split(QLatin1Char('\n'))) {
        if (medida.horizontalAdvance(linea.trimmed()) > Columna(kAnchosTwips[c]) - 2 * Relleno())
          return false;
      }
    }
    return true;
  }

  // The page header; y is the top of the printable area.
  void Cabecera(const std::string& grupo, int pagina) {
    pintor.setFont(fuente);
    pintor.setPen(QPen(Qt::black, std::max(1, resolucion / 150)));
    int y = 0;
    Regla(y);
    y += h;
    Linea(y, TextoRecurso(entorno, 61235), Qt::AlignLeft);
    const QString derecha = datos.fecha.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') +
                            TextoRecurso(entorno, 61234) +
                            DesdeCp1252(RellenarTexto("%2d", {pagina}));
    Linea(y, derecha, Qt::AlignRight);
    y += h;
    Linea(y, TextoRecurso(entorno, 61236), Qt::AlignLeft);
    y += h;
    Linea(y, TextoRecurso(entorno, 61237), Qt::AlignLeft);
    y += h;
    Regla(y);
    y += h;
    // "Titular: FAMILIA GARCIA", a blank between the label and the name.
    QString rotulo = TextoRecurso(entorno, 61212);
    while (rotulo.endsWith(QLatin1Char(' '))) rotulo.chop(1);
    Linea(y, rotulo + QLatin1Char(' ') + DesdeCp1252(datos.titular), Qt::AlignLeft);
    y += h;
    const bool f2 = grupo == "F2";
    Linea(y, TextoRecurso(entorno, f2 ? 61238 : 61240), Qt::AlignLeft);
    y += h;
    Linea(y, TextoRecurso(entorno, f2 ? 61239 : 61241), Qt::AlignLeft);
    y += h;
    // Ten device units either side of the middle at the resolution of the printers the layout
    // was made for (600 dpi), scaled to this device so the two lines stay apart.
    const int d = std::max(2, 10 * resolucion / 600);
    pintor.drawLine(0, y + h / 2 - d, ancho, y + h / 2 - d);
    pintor.drawLine(0, y + h / 2 + d, ancho, y + h / 2 + d);
    y += h;
    finCabecera = y;
  }

  // The top of the table: the top margin, or below the header when the font makes it taller.
  int ArribaTabla() const { return std::max(Twips(kMargenTwips), finCabecera + h / 2); }
  int AbajoTabla() const { return alto - Twips(kMargenTwips); }
  int AltoCabeceraTabla() const { return hFila * 2; }
  int AltoFila() const { return hFila; }

  // The red warning of the first page; returns its height.
  int Aviso(int y) {
    if (datos.aviso.empty()) return 0;
    pintor.save();
    pintor.setFont(fuenteTabla);
    pintor.setPen(Qt::red);
    const QRect caja(izquierdaTabla, y, anchoTabla, alto);
    const QRect usado = pintor.boundingRect(caja, Qt::TextWordWrap, DesdeCp1252(datos.aviso));
    pintor.drawText(caja, Qt::TextWordWrap, DesdeCp1252(datos.aviso));
    pintor.restore();
    return usado.height() + hFila / 2;
  }

  void FilaCabecera(int y) {
    pintor.save();
    pintor.setFont(fuenteCabecera);
    int x = izquierdaTabla;
    for (size_t c = 0; c < kAnchosTwips.size(); ++c) {
      const QRect celda(x, y, Columna(kAnchosTwips[c]), AltoCabeceraTabla());
      pintor.fillRect(celda, QColor(224, 224, 224));
      pintor.setPen(QPen(Qt::black, std::max(1, resolucion / 300)));
      pintor.drawRect(celda);
      pintor.drawText(celda.adjusted(Relleno(), 0, -Relleno(), 0), Qt::AlignCenter,
                      TextoRecurso(entorno, kCabeceras[c]));
      x += celda.width();
    }
    pintor.restore();
  }

  void Fila(int y, const CResultado& fila, bool marcada) {
    const std::array<std::string, 6> celdas = TextosCeldas(fila);
    std::array<std::string, 7> textos;
    std::copy(celdas.begin(), celdas.end(), textos.begin());
    textos[0] = DescripcionSinRelleno(fila);
    if (marcada) textos[0] += std::string(" ") + MARCA_AVISO;
    textos[6] = TextoImporte(Diferencia(fila));
    Celdas(y, textos, false);
  }

  // The totals of a group: gains, losses, and the sums with the net, in bold.
  void Totales(int y, const std::vector<CResultado>& filas) {
    const CTotalesGrupo t = TotalesGrupo(filas);
    Celdas(y, {entorno.Cadena(22472), "", "", "", "", "", TextoImporte(t.ganancias)}, true);
    Celdas(y + hFila, {entorno.Cadena(22473), "", "", "", "", "", TextoImporte(t.perdidas)}, true);
    Celdas(y + 2 * hFila,
           {entorno.Cadena(22474), "", "", "", TextoImporte(t.transmision),
            TextoImporte(t.adquisicion), TextoImporte(t.neto)},
           true);
  }
  int AltoTotales() const { return hFila * 3; }

  void Celdas(int y, const std::array<std::string, 7>& textos, bool negrita) {
    pintor.save();
    QFont f = fuenteTabla;
    f.setBold(negrita);
    pintor.setFont(f);
    pintor.setPen(QPen(Qt::black, std::max(1, resolucion / 300)));
    int x = izquierdaTabla;
    for (size_t c = 0; c < textos.size(); ++c) {
      const QRect celda(x, y, Columna(kAnchosTwips[c]), hFila);
      if (negrita) pintor.fillRect(celda, QColor(240, 240, 240));
      pintor.drawRect(celda);
      const bool cifra = c == 1 || c >= 4;
      const QString texto = DesdeCp1252(cifra ? ConSeparadores(textos[c]) : textos[c]);
      const int alineacion = kAlineaciones[c] == IZQUIERDA ? Qt::AlignLeft
                             : kAlineaciones[c] == DERECHA ? Qt::AlignRight
                                                           : Qt::AlignHCenter;
      pintor.drawText(celda.adjusted(Relleno(), 0, -Relleno(), 0),
                      alineacion | Qt::AlignVCenter | Qt::TextSingleLine, texto);
      x += celda.width();
    }
    pintor.restore();
  }

  // One line of a row's explanation, wrapped to the table's width; returns its height. With
  // `medir` it only measures.
  int LineaExplicada(int y, const QString& texto, bool negrita, bool medir) {
    QFont f = fuenteTabla;
    f.setBold(negrita);
    // The indentation of the steps stays an indentation, not blanks the wrap may eat.
    int sangria = 0;
    while (sangria < texto.size() && texto[sangria] == QLatin1Char(' ')) ++sangria;
    const int margen = sangria * QFontMetrics(f, pintor.device()).averageCharWidth();
    const QRect caja(izquierdaTabla + margen, y, anchoTabla - margen, alto);
    const QString resto = texto.mid(sangria);
    pintor.save();
    pintor.setFont(f);
    const QRect usado =
        pintor.boundingRect(caja, Qt::TextWordWrap, resto.isEmpty() ? QStringLiteral(" ") : resto);
    if (!medir) pintor.drawText(caja, Qt::TextWordWrap, resto);
    pintor.restore();
    return usado.height();
  }

  // The heading over the explanations of a group.
  int TituloExplicaciones(int y) {
    pintor.save();
    pintor.setFont(fuenteCabecera);
    pintor.drawText(QRect(izquierdaTabla, y, anchoTabla, hFila), Qt::AlignLeft | Qt::AlignVCenter,
                    TextoRecurso(entorno, 22404));
    pintor.restore();
    return AltoTituloExplicaciones();
  }
  int AltoTituloExplicaciones() const { return hFila * 3 / 2; }

  // A footnote under a group's table, wrapped to its width; returns its height. With `medir`
  // it only measures.
  int Nota(int y, const QString& texto, bool medir) {
    pintor.save();
    QFont f = fuenteTabla;
    f.setPointSizeF(fuenteTabla.pointSizeF() - 1);
    pintor.setFont(f);
    const QRect caja(izquierdaTabla, y, anchoTabla, alto);
    const QRect usado = pintor.boundingRect(caja, Qt::TextWordWrap, texto);
    if (!medir) pintor.drawText(caja, Qt::TextWordWrap, texto);
    pintor.restore();
    return usado.height();
  }

 private:
  int Relleno() const { return resolucion / 24; }

  // A single rule across the middle of the line that starts at y.
  void Regla(int y) { pintor.drawLine(0, y + h / 2, ancho, y + h / 2); }

  void Linea(int y, const QString& texto, Qt::Alignment alineacion) {
    pintor.drawText(QRect(0, y, ancho, h), alineacion | Qt::AlignVCenter | Qt::TextSingleLine,
                    texto);
  }

  QPainter& pintor;
  const CImpresionResultados& datos;
  CEntorno& entorno;
  int resolucion = 72;
  int ancho = 0;
  int alto = 0;
  QFont fuente, fuenteTabla, fuenteCabecera;
  int h = 0;
  int hFila = 0;
  int izquierdaTabla = 0;
  int anchoTabla = 0;
  int finCabecera = 0;
  double escalaColumnas = 1;
};

}  // namespace

std::string ConSeparadores(const std::string& cifra) {
  size_t inicio = !cifra.empty() && cifra[0] == '-' ? 1 : 0;
  size_t fin = inicio;
  while (fin < cifra.size() && cifra[fin] >= '0' && cifra[fin] <= '9') ++fin;
  std::string resultado = cifra.substr(0, inicio);
  for (size_t i = inicio; i < fin; ++i) {
    if (i > inicio && (fin - i) % 3 == 0) resultado += '.';
    resultado += cifra[i];
  }
  return resultado + cifra.substr(fin);
}

namespace {

// The footnotes of a group's table: the differences are raw, and what the mark means when a row
// carries it.
std::vector<QString> NotasDelGrupo(const CGrupoImpreso& grupo, CEntorno& entorno) {
  std::vector<QString> notas = {TextoRecurso(entorno, 22475)};
  const bool marcada =
      std::find(grupo.marcadas.begin(), grupo.marcadas.end(), true) != grupo.marcadas.end();
  if (marcada) {
    notas.push_back(QString::fromLatin1(MARCA_AVISO) + QLatin1Char(' ') +
                    DesdeCp1252(NotaMarca(grupo.marca, entorno)));
  }
  return notas;
}

// The totals rows under a group's table and its footnotes, on a new page with the header and
// the headings when they do not fit in what is left; returns the position below them.
int PintarTotales(CPagina& pagina, QPagedPaintDevice& dispositivo, const CGrupoImpreso& grupo,
                  int y, int& numero, CEntorno& entorno) {
  const std::vector<QString> notas = NotasDelGrupo(grupo, entorno);
  int alto = pagina.AltoTotales() + pagina.AltoFila() / 2;
  for (const QString& n : notas) alto += pagina.Nota(y, n, true) + pagina.AltoFila() / 4;
  if (y + alto > pagina.AbajoTabla()) {
    dispositivo.newPage();
    ++numero;
    pagina.Cabecera(grupo.grupo, numero);
    y = pagina.ArribaTabla();
    pagina.FilaCabecera(y);
    y += pagina.AltoCabeceraTabla();
  }
  pagina.Totales(y, grupo.filas);
  y += pagina.AltoTotales() + pagina.AltoFila() / 2;
  for (const QString& n : notas) y += pagina.Nota(y, n, false) + pagina.AltoFila() / 4;
  return y;
}

// After the table of a group, on its last page and the pages it needs, each row's explanation
// and warning, line by line; every new page opens with the page header.
void PintarExplicaciones(CPagina& pagina, QPagedPaintDevice& dispositivo,
                         const CGrupoImpreso& grupo, int y, int& numero) {
  bool alguna = false;
  for (size_t i = 0; i < grupo.explicaciones.size(); ++i) {
    alguna = alguna || !grupo.explicaciones[i].empty();
  }
  if (!alguna) return;
  auto nuevaPagina = [&] {
    dispositivo.newPage();
    ++numero;
    pagina.Cabecera(grupo.grupo, numero);
    y = pagina.ArribaTabla();
  };
  y += pagina.AltoFila();
  bool titulo = true;  // the heading still to draw, over the first block
  for (size_t i = 0; i < grupo.explicaciones.size(); ++i) {
    struct CLinea {
      QString texto;
      bool negrita;
    };
    std::vector<CLinea> lineas;
    for (const QString& l : DesdeCp1252(grupo.explicaciones[i]).split(QLatin1Char('\n')))
      if (!l.trimmed().isEmpty()) lineas.push_back({l, false});
    if (lineas.empty()) continue;
    if (i < grupo.avisos.size()) {
      for (const QString& l : DesdeCp1252(grupo.avisos[i]).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) lineas.push_back({l, true});
    }
    // A row's block starts a new page when it would fit there whole but not in what is left;
    // the heading goes with the first block.
    int bloque = titulo ? pagina.AltoTituloExplicaciones() : 0;
    for (const CLinea& l : lineas) bloque += pagina.LineaExplicada(y, l.texto, l.negrita, true);
    if (y + bloque > pagina.AbajoTabla() && pagina.ArribaTabla() + bloque <= pagina.AbajoTabla())
      nuevaPagina();
    if (titulo) y += pagina.TituloExplicaciones(y);
    titulo = false;
    for (size_t k = 0; k < lineas.size(); ++k) {
      const CLinea& l = lineas[k];
      // The warning stands a little apart from the steps above it.
      if (l.negrita && k > 0 && !lineas[k - 1].negrita) y += pagina.AltoFila() / 3;
      const int alto = pagina.LineaExplicada(y, l.texto, l.negrita, true);
      if (y > pagina.ArribaTabla() && y + alto > pagina.AbajoTabla()) nuevaPagina();
      y += pagina.LineaExplicada(y, l.texto, l.negrita, false);
    }
    y += pagina.AltoFila() / 2;
  }
}

}  // namespace

int PintarResultados(QPainter& pintor, QPagedPaintDevice& dispositivo,
                     const CImpresionResultados& datos, CEntorno& entorno) {
  CPagina pagina(pintor, dispositivo, datos, entorno);
  int numero = 0;
  for (size_t g = 0; g < datos.grupos.size(); ++g) {
    const CGrupoImpreso& grupo = datos.grupos[g];
    size_t siguiente = 0;
    bool primeraDelGrupo = true;
    // A group with no rows still gets its page: header and headings say that it is empty.
    while (primeraDelGrupo || siguiente < grupo.filas.size()) {
      if (numero > 0) dispositivo.newPage();
      ++numero;
      pagina.Cabecera(grupo.grupo, numero);
      int y = pagina.ArribaTabla();
      if (numero == 1) y += pagina.Aviso(y);
      pagina.FilaCabecera(y);
      y += pagina.AltoCabeceraTabla();
      // At least one row per page, whatever the paper, so the loop always ends.
      bool alguna = false;
      while (siguiente < grupo.filas.size() &&
             (!alguna || y + pagina.AltoFila() <= pagina.AbajoTabla())) {
        const bool marcada = siguiente < grupo.marcadas.size() && grupo.marcadas[siguiente];
        pagina.Fila(y, grupo.filas[siguiente++], marcada);
        y += pagina.AltoFila();
        alguna = true;
      }
      primeraDelGrupo = false;
      if (siguiente >= grupo.filas.size()) {
        y = PintarTotales(pagina, dispositivo, grupo, y, numero, entorno);
        PintarExplicaciones(pagina, dispositivo, grupo, y, numero);
      }
    }
  }
  return numero;
}

int ImprimirResultados(QPagedPaintDevice& dispositivo, const CImpresionResultados& datos,
                       CEntorno& entorno) {
  QPainter pintor;
  if (!pintor.begin(&dispositivo)) return 0;
  const int paginas = PintarResultados(pintor, dispositivo, datos, entorno);
  if (!pintor.end()) return 0;
  return paginas;
}

bool RastroDeFilas(const CValoracion* valoracion, int grupo, const std::vector<CResultado>& filas) {
  if (valoracion == nullptr || grupo < 0 || grupo > 1) return false;
  const std::vector<CResultado>& delRastro = valoracion->Filas(grupo);
  if (delRastro.size() != filas.size() || valoracion->Explicaciones(grupo).size() != filas.size())
    return false;
  // Compared as the file holds them: another run's file must not get this run's explanations.
  for (size_t i = 0; i < filas.size(); ++i) {
    if (CodificarResultado(delRastro[i]) != CodificarResultado(filas[i])) return false;
  }
  return true;
}

bool AnadirExplicaciones(CGrupoImpreso& impreso, int grupo, const CValoracion* valoracion,
                         CEntorno& entorno) {
  impreso.explicaciones.clear();
  impreso.avisos.clear();
  if (!RastroDeFilas(valoracion, grupo, impreso.filas)) return false;
  for (int i = 0; i < static_cast<int>(impreso.filas.size()); ++i) {
    impreso.explicaciones.push_back(TextoExplicacion(*valoracion, grupo, i, entorno));
    impreso.avisos.push_back(TextoAviso(*valoracion, grupo, i, entorno));
  }
  return true;
}

std::string NotaMarca(const std::string& marca, CEntorno& entorno) {
  std::string nota = marca;
  while (!nota.empty() && (nota.back() == ' ' || nota.back() == '.')) nota.pop_back();
  return nota.empty() ? entorno.Cadena(22476) : nota + ". " + entorno.Cadena(22476);
}

std::vector<bool> FilasMarcadas(const CValoracion* valoracion, int grupo,
                                const std::vector<CResultado>& filas, std::string* marca,
                                CEntorno& entorno) {
  std::vector<bool> marcadas;
  if (!RastroDeFilas(valoracion, grupo, filas)) return marcadas;
  for (int i = 0; i < static_cast<int>(filas.size()); ++i) {
    const std::string m = MarcaAviso(*valoracion, grupo, i, entorno);
    marcadas.push_back(!m.empty());
    if (!m.empty() && marca != nullptr && marca->empty()) *marca = m;
  }
  return marcadas;
}

CTextosTabla TextosTabla(CEntorno& entorno, const std::string& marca) {
  CTextosTabla t;
  t.cabecera = entorno.Cadena(61247);
  t.diferencia = entorno.Cadena(22471);
  t.ganancias = entorno.Cadena(22472);
  t.perdidas = entorno.Cadena(22473);
  t.total = entorno.Cadena(22474);
  t.nota_diferencia = entorno.Cadena(22475);
  t.nota_aviso = NotaMarca(marca, entorno);
  return t;
}
