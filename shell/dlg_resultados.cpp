#include "shell/dlg_resultados.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <array>

#include "document/doc.h"
#include "document/explicacion.h"
#include "document/tabla_resultados.h"
#include "document/valoracion.h"
#include "grid/texto.h"
#include "shell/apoyo_dialogos.h"
#include "store/codificacion.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"
#include "store/recursos.h"
#include "store/textos.h"

namespace {

// The six columns of the results file's figures and the raw difference.
constexpr int kColumnas = 7;
constexpr int kDiferencia = 6;
constexpr std::array<int, kColumnas> kAnchosTwips = {1815, 1155, 1140, 1110, 1440, 1605, 1605};
constexpr std::array<int, kColumnas> kCabeceras = {22040, 22041, 22042, 22043, 22044, 22045, 22470};
// The year whose transmissions the results are.
constexpr int kEjercicio = 1999;
constexpr int kTemaAyuda = 10;
// The explanation area: what it says without a selected row, without a trail, and over files
// another run wrote; the box that appends the explanations to the printout.
constexpr int kCadenaSinFila = 22400;
constexpr int kCadenaSinRastro = 22401;
constexpr int kCadenaOtraValoracion = 22402;
constexpr int kCadenaCasilla = 22403;
// KD00003's addition: "La primera operación incoherente es la de %s del %s."
constexpr int kCadenaPrimeraIncoherente = 22490;

void Mensaje(CEntorno& entorno, const char* clave) {
  CDlgMensaje dlg(entorno);
  dlg.Mostrar(clave, ICONO_INFORMACION, "");
}

bool EsCifra(int columna) { return columna == 1 || columna >= 4; }

// A cell of the grid or of the totals: an amount right-aligned with separators.
QTableWidgetItem* Celda(const std::string& texto, int columna) {
  auto* celda = new QTableWidgetItem(DesdeCp1252(EsCifra(columna) ? ConSeparadores(texto) : texto));
  // The cell keeps the text the results file gives, which the clipboard copies.
  celda->setData(Qt::UserRole, DesdeCp1252(texto));
  celda->setTextAlignment(EsCifra(columna) ? (Qt::AlignRight | Qt::AlignVCenter)
                          : columna == 0   ? (Qt::AlignLeft | Qt::AlignVCenter)
                                           : Qt::AlignCenter);
  return celda;
}

CExplicadorFila& Explicador() {
  static CExplicadorFila explicador;
  return explicador;
}

}  // namespace

void FijarExplicadorFilas(CExplicadorFila explicador) { Explicador() = std::move(explicador); }

void OrdenResultados(CDoc& doc, QWidget* padre) {
  // A user who asks for the results expects each row explained. A consistent run that kept no
  // trail (the document had not been asked for one yet) is made again with it: the operations
  // are those it stored, so the figures and files come out the same and no message is shown,
  // now with the trail beside them. An inconsistent one is not: its run would show again the
  // messages the user has already had; its rows say the trail comes with the next run.
  if (doc.UltimaValoracion() == nullptr && !doc.NombreTitular().empty() && !doc.Inconsistente()) {
    doc.FijarExplicaciones(true);
    doc.Valorar();
  }
  doc.FijarExplicaciones(true);
  if (doc.Inconsistente()) {
    // Which row to look at first: the first one in red, by its security and date.
    std::string primera;
    COperacion op;
    for (int i = 0; i < doc.NumeroOperaciones() && primera.empty(); ++i) {
      doc.LeerOperacion(i, op);
      if (op.consistente != 0 || op.fecha.size() != 8) continue;
      const std::string fecha =
          op.fecha.substr(6, 2) + "/" + op.fecha.substr(4, 2) + "/" + op.fecha.substr(0, 4);
      primera = RellenarTexto(doc.Entorno().Cadena(kCadenaPrimeraIncoherente),
                              {SinBlancos(op.descrip), fecha});
    }
    CDlgMensaje(doc.Entorno()).Mostrar("KD00003", ICONO_INFORMACION, primera);
  }
  CDlgResultados dialogo(doc, padre);
  dialogo.exec();
}

CDlgResultados::CDlgResultados(CDoc& doc_, QWidget* padre) : QDialog(padre), doc(doc_) {
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  const QFont f = font();
  // Whose results and of which year, where the eye starts: "FAMILIA GARCIA — 1999".
  cabecera = new QLabel(this);
  cabecera->setGeometry(RectUnidades(f, 7, 4, 378, 11));
  QFont negritaCabecera = f;
  negritaCabecera.setBold(true);
  cabecera->setFont(negritaCabecera);
  rotulo = new QLabel(this);
  rotulo->setGeometry(RectUnidades(f, 110, 19, 86, 10));
  rotulo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grupos = new QComboBox(this);
  grupos->setEditable(false);
  grupos->setGeometry(RectUnidades(f, 201, 17, 70, 13));
  rotulo->setBuddy(grupos);

  rejilla = new QTableWidget(0, kColumnas, this);
  rejilla->setGeometry(RectUnidades(f, 7, 37, 378, 84));
  rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The arrow keys walk the rows; Tab and Shift+Tab go on to the other controls and back.
  rejilla->setTabKeyNavigation(false);
  rejilla->verticalHeader()->hide();
  rejilla->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
  QFont negrita = rejilla->horizontalHeader()->font();
  negrita.setBold(true);
  rejilla->horizontalHeader()->setFont(negrita);
  rejilla->horizontalHeader()->setMinimumHeight(QFontMetrics(negrita).height() * 2 + 8);
  for (int c = 0; c < kColumnas; ++c)
    rejilla->setColumnWidth(c, TwipsEnPantalla(f, kAnchosTwips[c]));

  // The group's totals right under its rows, in the same columns, always in sight.
  totales = new QTableWidget(3, kColumnas, this);
  totales->horizontalHeader()->hide();
  totales->verticalHeader()->hide();
  totales->verticalHeader()->setDefaultSectionSize(rejilla->verticalHeader()->defaultSectionSize());
  totales->setEditTriggers(QAbstractItemView::NoEditTriggers);
  totales->setSelectionMode(QAbstractItemView::NoSelection);
  totales->setFocusPolicy(Qt::NoFocus);
  totales->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  totales->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  totales->setGeometry(
      rejilla->x(), rejilla->geometry().bottom() + 1, rejilla->width(),
      3 * totales->verticalHeader()->defaultSectionSize() + 2 * totales->frameWidth());
  connect(rejilla->horizontalScrollBar(), &QScrollBar::valueChanged, totales->horizontalScrollBar(),
          &QScrollBar::setValue);

  // The selected row's explanation sits right under the grid, where the eye goes from the row.
  detalle = new QTextEdit(this);
  {
    const QRect r = RectUnidades(f, 7, 160, 378, 92);
    const int arriba = std::max(r.top(), totales->geometry().bottom() + UnidadesY(f, 4));
    detalle->setGeometry(r.left(), arriba, r.width(), r.bottom() - arriba + 1);
  }
  detalle->setReadOnly(true);
  detalle->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  detalle->setTabChangesFocus(true);

  explicacion = new QLabel(this);
  explicacion->setGeometry(RectUnidades(f, 7, 257, 378, 36));
  explicacion->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  explicacion->setWordWrap(true);
  explicacion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  explicacion->setMargin(4);
  QPalette rojo = explicacion->palette();
  rojo.setColor(QPalette::WindowText, QColor(255, 0, 0));
  explicacion->setPalette(rojo);

  conExplicaciones = new QCheckBox(this);
  conExplicaciones->setGeometry(RectUnidades(f, 60, 298, 270, 10));

  imprimir = new QPushButton(this);
  imprimir->setGeometry(RectUnidades(f, 60, 312, 50, 14));
  portapapeles = new QPushButton(this);
  portapapeles->setGeometry(RectUnidades(f, 132, 312, 54, 14));
  ayuda = new QPushButton(this);
  ayuda->setGeometry(RectUnidades(f, 208, 312, 50, 14));
  salir = new QPushButton(this);
  salir->setGeometry(RectUnidades(f, 280, 312, 50, 14));
  imprimirTodo = new QPushButton(this);
  imprimirTodo->setGeometry(RectUnidades(f, 0, 312, 54, 14));
  exportar = new QPushButton(this);
  exportar->setGeometry(RectUnidades(f, 0, 312, 50, 14));
  salir->setDefault(true);
  for (QPushButton* b : {imprimir, imprimirTodo, portapapeles, exportar, ayuda})
    b->setAutoDefault(false);
  // Tab goes through the buttons in the order they stand.
  setTabOrder(imprimir, imprimirTodo);
  setTabOrder(imprimirTodo, portapapeles);
  setTabOrder(portapapeles, exportar);
  setTabOrder(exportar, ayuda);
  setTabOrder(ayuda, salir);

  connect(salir, &QPushButton::clicked, this, &QDialog::accept);
  connect(imprimir, &QPushButton::clicked, this, &CDlgResultados::Imprimir);
  connect(portapapeles, &QPushButton::clicked, this, &CDlgResultados::CopiarAlPortapapeles);
  connect(imprimirTodo, &QPushButton::clicked, this, &CDlgResultados::ImprimirTodo);
  connect(exportar, &QPushButton::clicked, this, &CDlgResultados::Exportar);
  connect(ayuda, &QPushButton::clicked, this, [this] { PedirAyuda(this, kTemaAyuda); });
  // The grid's current row is the one explained, whether the mouse or the keyboard moved it.
  connect(rejilla, &QTableWidget::currentCellChanged, this, &CDlgResultados::MostrarDetalle);
  // Every later run of the document keeps the trail these explanations come from.
  doc.FijarExplicaciones(true);
  setFixedSize(UnidadesX(f, 392), UnidadesY(f, 334));
  PonerTextos();
  AnchosDeColumna();

  // The groups whose file exists, F2 before F3, the first one selected.
  const CConfiguracion& cfg = doc.Entorno().Configuracion();
  const bool f2 = cfg.ExisteResultadoF2();
  if (f2) grupos->insertItem(0, QStringLiteral("F2"));
  if (cfg.ExisteResultadoF3()) grupos->insertItem(f2 ? 1 : 0, QStringLiteral("F3"));
  grupos->setCurrentIndex(grupos->count() > 0 ? 0 : -1);
  connect(grupos, &QComboBox::currentTextChanged, this, &CDlgResultados::MostrarGrupo);
  MostrarGrupo();
  EncajarEnPantalla(this);
}

QString CDlgResultados::TitularYEjercicio() const {
  return DesdeCp1252(doc.Titulo()) + QStringLiteral(" \u2014 ") + QString::number(kEjercicio);
}

void CDlgResultados::PonerTextos() {
  setWindowTitle(TextoRecurso(doc.Entorno(), 22010) + QStringLiteral(" \u2014 ") +
                 TitularYEjercicio());
  cabecera->setText(TitularYEjercicio());
  rotulo->setText(TextoRecurso(doc.Entorno(), 22011));
  QStringList cabeceras;
  for (int n : kCabeceras) cabeceras << TextoRecurso(doc.Entorno(), n);
  rejilla->setHorizontalHeaderLabels(cabeceras);
  imprimir->setText(TextoRecurso(doc.Entorno(), 22012));
  portapapeles->setText(TextoRecurso(doc.Entorno(), 22013));
  ayuda->setText(TextoRecurso(doc.Entorno(), 22014));
  salir->setText(TextoRecurso(doc.Entorno(), 22015));
  imprimirTodo->setText(TextoRecurso(doc.Entorno(), 22479));
  exportar->setText(TextoRecurso(doc.Entorno(), 22480));
  conExplicaciones->setText(TextoRecurso(doc.Entorno(), kCadenaCasilla));
  ColocarBotones();
  MostrarTotales();
  const QString g = Grupo();
  if (g == QLatin1String("F2")) explicacion->setText(TextoRecurso(doc.Entorno(), 1));
  if (g == QLatin1String("F3")) explicacion->setText(TextoRecurso(doc.Entorno(), 2));
  // The explanations and marks come from the strings of the interface language: shown again.
  if (!g.isEmpty()) {
    for (int r = 0; r < rejilla->rowCount(); ++r) {
      const std::string marca =
          FilaConAviso(r) ? MarcaAviso(*Valoracion(), NumeroGrupo(), r, doc.Entorno()) : "";
      for (int c = 0; c < rejilla->columnCount(); ++c) {
        QTableWidgetItem* celda = rejilla->item(r, c);
        if (celda != nullptr && !Explicador()) celda->setToolTip(DesdeCp1252(marca));
      }
    }
  }
  MostrarDetalle();
}

void CDlgResultados::changeEvent(QEvent* evento) {
  if (evento->type() == QEvent::LanguageChange) PonerTextos();
  QDialog::changeEvent(evento);
}

void CDlgResultados::AnchosDeColumna() {
  // The grid's widths, or what a date, an amount of millions and the bold headings need in this
  // font when that is more; the dialog widens by what the grid then lacks.
  const QFontMetrics celdas(rejilla->font());
  const QFontMetrics cabeceras(rejilla->horizontalHeader()->font());
  const int relleno = celdas.averageCharWidth() * 2;
  int total = 0;
  for (int c = 0; c < kColumnas; ++c) {
    int ancho = TwipsEnPantalla(font(), kAnchosTwips[static_cast<size_t>(c)]);
    const QString muestra = c == 0             ? QString(15, QLatin1Char('M'))
                            : c == 2 || c == 3 ? QStringLiteral("00/00/0000")
                            : c == 1           ? QStringLiteral("000.000")
                                               : QStringLiteral("-000.000.000");
    if (c != 0) ancho = std::max(ancho, celdas.horizontalAdvance(muestra) + relleno);
    for (const QString& linea : rejilla->horizontalHeaderItem(c)->text().split(QLatin1Char('\n')))
      ancho = std::max(ancho, cabeceras.horizontalAdvance(linea.trimmed()) + relleno);
    rejilla->setColumnWidth(c, ancho);
    totales->setColumnWidth(c, ancho);
    total += ancho;
  }
  const int falta = total + 2 * rejilla->frameWidth() +
                    rejilla->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - rejilla->width();
  if (falta <= 0) return;
  for (QWidget* w : {static_cast<QWidget*>(rejilla), static_cast<QWidget*>(totales),
                     static_cast<QWidget*>(detalle), static_cast<QWidget*>(explicacion),
                     static_cast<QWidget*>(cabecera)})
    w->resize(w->width() + falta, w->height());
  for (QWidget* w : std::initializer_list<QWidget*>{rotulo, grupos, conExplicaciones})
    w->move(w->x() + falta / 2, w->y());
  setFixedSize(width() + falta, height());
  ColocarBotones();
}

QString CDlgResultados::Grupo() const { return grupos->currentText(); }

void CDlgResultados::MostrarGrupo() {
  const QString g = Grupo();
  int cadena = 0;
  int grupo = -1;
  if (g == QLatin1String("F2")) {
    cadena = 1;
    grupo = 0;
  } else if (g == QLatin1String("F3")) {
    cadena = 2;
    grupo = 1;
  } else {
    return;
  }
  rejilla->blockSignals(true);
  rejilla->setRowCount(0);
  filas.clear();
  const std::string ruta =
      RutaResultados(doc.Entorno().Configuracion().DirectorioResultados(), grupo);
  // A file that cannot be opened leaves the grid empty, without a message.
  const bool leido = LeerResultados(ruta, &filas);
  rastro = RastroDeLasFilas();
  if (leido) {
    rejilla->setUpdatesEnabled(false);
    for (const CResultado& fila : filas) AnadirFila(fila, grupo);
    rejilla->setUpdatesEnabled(true);
  }
  explicacion->setText(TextoRecurso(doc.Entorno(), cadena));
  MostrarTotales();
  // The first row is explained at once; the user moves on from it.
  rejilla->setCurrentCell(filas.empty() ? -1 : 0, filas.empty() ? -1 : 0);
  rejilla->blockSignals(false);
  MostrarDetalle();
}

int CDlgResultados::NumeroGrupo() const {
  const QString g = Grupo();
  return g == QLatin1String("F2") ? 0 : g == QLatin1String("F3") ? 1 : -1;
}

const CValoracion* CDlgResultados::Valoracion() const {
  // Checked once per group shown; a run made since (none while the dialog is up) voids it.
  return rastro != nullptr && rastro == doc.UltimaValoracion() ? rastro : nullptr;
}

const CValoracion* CDlgResultados::RastroDeLasFilas() const {
  const CValoracion* v = doc.UltimaValoracion();
  if (!doc.ResultadosGuardados() || !RastroDeFilas(v, NumeroGrupo(), filas)) return nullptr;
  return v;
}

std::string CDlgResultados::ExplicacionFila(int fila) const {
  const CValoracion* v = Valoracion();
  if (v == nullptr || fila < 0 || fila >= static_cast<int>(filas.size())) return std::string();
  return TextoExplicacion(*v, NumeroGrupo(), fila, doc.Entorno()) +
         TextoAviso(*v, NumeroGrupo(), fila, doc.Entorno());
}

bool CDlgResultados::FilaConAviso(int fila) const {
  const CValoracion* v = Valoracion();
  if (v == nullptr || fila < 0 || fila >= static_cast<int>(filas.size())) return false;
  return !v->Explicaciones(NumeroGrupo())[static_cast<size_t>(fila)].compras.empty();
}

void CDlgResultados::MostrarDetalle() {
  const int fila = rejilla->currentRow();
  const CValoracion* v = Valoracion();
  detalle->clear();
  if (NumeroGrupo() < 0 || filas.empty()) return;
  if (v == nullptr) {
    const bool rastro = doc.UltimaValoracion() != nullptr;
    detalle->setPlainText(
        TextoRecurso(doc.Entorno(), rastro ? kCadenaOtraValoracion : kCadenaSinRastro));
    return;
  }
  if (fila < 0 || fila >= static_cast<int>(filas.size())) {
    detalle->setPlainText(TextoRecurso(doc.Entorno(), kCadenaSinFila));
    return;
  }
  // The warning comes first, in the red of the dialog's other warning, so it is seen without
  // scrolling; then the arithmetic, each step's wrapped lines kept under its indentation.
  QTextCursor cursor(detalle->document());
  QTextCharFormat normal;
  normal.setForeground(palette().color(QPalette::Text));
  QTextCharFormat rojo;
  rojo.setForeground(QColor(192, 0, 0));
  rojo.setFontWeight(QFont::Bold);
  const int paso = detalle->fontMetrics().averageCharWidth();
  bool primera = true;
  // Each text keeps its own indentation relative to its first line; a gap between the two.
  auto Lineas = [&](const std::string& texto, const QTextCharFormat& formato) {
    int base = -1;
    bool aparte = !primera;
    for (const QString& linea : DesdeCp1252(texto).split(QLatin1Char('\n'))) {
      if (linea.trimmed().isEmpty()) continue;
      int sangria = 0;
      while (sangria < linea.size() && linea[sangria] == QLatin1Char(' ')) ++sangria;
      if (base < 0) base = sangria;
      QTextBlockFormat bloque;
      bloque.setLeftMargin(std::max(0, sangria - base) * paso);
      if (aparte) bloque.setTopMargin(paso);
      aparte = false;
      if (primera) {
        cursor.setBlockFormat(bloque);
      } else {
        cursor.insertBlock(bloque);
      }
      cursor.insertText(linea.mid(sangria), formato);
      primera = false;
    }
  };
  Lineas(TextoAviso(*v, NumeroGrupo(), fila, doc.Entorno()), rojo);
  Lineas(TextoExplicacion(*v, NumeroGrupo(), fila, doc.Entorno()), normal);
  detalle->moveCursor(QTextCursor::Start);
}

void CDlgResultados::AnadirFila(const CResultado& fila, int grupo) {
  const int r = rejilla->rowCount();
  rejilla->insertRow(r);
  // The program's explainer, when set, gives the tooltips; otherwise a warned row's tooltip is
  // its mark's reason.
  const bool aviso = FilaConAviso(r);
  QString explicacion_;
  if (Explicador()) {
    explicacion_ = DesdeCp1252(Explicador()(doc, grupo, r));
  } else if (aviso) {
    explicacion_ = DesdeCp1252(MarcaAviso(*Valoracion(), grupo, r, doc.Entorno()));
  }
  const std::array<std::string, 6> celdas = TextosCeldas(fila);
  std::array<std::string, kColumnas> textos;
  std::copy(celdas.begin(), celdas.end(), textos.begin());
  textos[kDiferencia] = TextoImporte(Diferencia(fila));
  for (int c = 0; c < kColumnas; ++c) {
    QTableWidgetItem* celda = Celda(textos[static_cast<size_t>(c)], c);
    if (!explicacion_.isEmpty()) celda->setToolTip(explicacion_);
    if (c == 0 && aviso) celda->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    rejilla->setItem(r, c, celda);
  }
}

void CDlgResultados::MostrarTotales() {
  totales->clearContents();
  if (NumeroGrupo() < 0) return;
  const CTotalesGrupo t = TotalesGrupo(filas);
  CEntorno& e = doc.Entorno();
  const std::array<std::array<std::string, kColumnas>, 3> lineas = {{
      {e.Cadena(22472), "", "", "", "", "", TextoImporte(t.ganancias)},
      {e.Cadena(22473), "", "", "", "", "", TextoImporte(t.perdidas)},
      {e.Cadena(22474), "", "", "", TextoImporte(t.transmision), TextoImporte(t.adquisicion),
       TextoImporte(t.neto)},
  }};
  QFont negrita = totales->font();
  negrita.setBold(true);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < kColumnas; ++c) {
      const std::string& texto = lineas[static_cast<size_t>(r)][static_cast<size_t>(c)];
      if (texto.empty()) continue;
      QTableWidgetItem* celda = Celda(texto, c);
      celda->setFont(negrita);
      totales->setItem(r, c, celda);
    }
  }
}

void CDlgResultados::ColocarBotones() {
  // The six buttons side by side, as wide as their texts need, centred under the boxes.
  const std::array<QPushButton*, 6> botones = {imprimir, imprimirTodo, portapapeles,
                                               exportar, ayuda,        salir};
  const int hueco = UnidadesX(font(), 6);
  int total = -hueco;
  for (QPushButton* b : botones) {
    AjustarBoton(b);
    total += b->width() + hueco;
  }
  int x = std::max(UnidadesX(font(), 7), (salir->parentWidget()->width() - total) / 2);
  for (QPushButton* b : botones) {
    b->move(x, b->y());
    x += b->width() + hueco;
  }
}

std::vector<bool> CDlgResultados::Marcadas(int grupo, const std::vector<CResultado>& de,
                                           std::string* marca) const {
  const CValoracion* v = doc.ResultadosGuardados() ? doc.UltimaValoracion() : nullptr;
  return FilasMarcadas(v, grupo, de, marca, doc.Entorno());
}

std::string CDlgResultados::TextoPortapapelesGrupo() const {
  std::string marca;
  const std::vector<bool> marcadas = Marcadas(NumeroGrupo(), filas, &marca);
  return TextoTablaPortapapeles(filas, marcadas, TextosTabla(doc.Entorno(), marca));
}

std::vector<CGrupoCsv> CDlgResultados::GruposExportados() const {
  std::vector<CGrupoCsv> grupos_;
  const CConfiguracion& cfg = doc.Entorno().Configuracion();
  for (int g = 0; g < 2; ++g) {
    CGrupoCsv grupo{g == 0 ? "F2" : "F3", {}};
    if (!LeerResultados(RutaResultados(cfg.DirectorioLocal(), g), &grupo.filas)) continue;
    const CValoracion* v = doc.ResultadosGuardados() ? doc.UltimaValoracion() : nullptr;
    const std::vector<bool> marcadas = Marcadas(g, grupo.filas, nullptr);
    for (size_t i = 0; i < grupo.filas.size(); ++i) {
      const bool m = i < marcadas.size() && marcadas[i];
      grupo.avisos.push_back(m ? MarcaAviso(*v, g, static_cast<int>(i), doc.Entorno()) : "");
    }
    grupos_.push_back(std::move(grupo));
  }
  return grupos_;
}

bool CDlgResultados::ExportarA(const QString& ruta) {
  const std::string texto = CsvResultados(GruposExportados(), TextosTabla(doc.Entorno(), ""),
                                          doc.Entorno().Cadena(22477), doc.Entorno().Cadena(22478));
  QSaveFile fichero(ruta);
  const bool escrito = fichero.open(QIODevice::WriteOnly) &&
                       fichero.write(texto.data(), static_cast<qint64>(texto.size())) ==
                           static_cast<qint64>(texto.size()) &&
                       fichero.commit();
  if (!escrito) {
    doc.Entorno().CajaMensaje(
        RellenarTexto(doc.Entorno().Cadena(22060), {DeUtf8(ruta.toStdString())}),
        ICONO_EXCLAMACION);
  }
  return escrito;
}

void CDlgResultados::Exportar() {
  if (grupos->count() == 0) return;
  // Our own file dialog, the same on every desktop and driven by keys alone.
  QFileDialog dialogo(this, TextoRecurso(doc.Entorno(), 22481));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  dialogo.setFileMode(QFileDialog::AnyFile);
  dialogo.setNameFilter(TextoRecurso(doc.Entorno(), 22482));
  dialogo.setDefaultSuffix(QStringLiteral("csv"));
  // Its labels in the interface language, like every other text of the program.
  const std::pair<QFileDialog::DialogLabel, int> rotulos[] = {{QFileDialog::LookIn, 22483},
                                                              {QFileDialog::FileName, 22484},
                                                              {QFileDialog::FileType, 22485},
                                                              {QFileDialog::Accept, 22486},
                                                              {QFileDialog::Reject, 22487}};
  for (const auto& [rotulo_, cadena] : rotulos)
    dialogo.setLabelText(rotulo_, TextoRecurso(doc.Entorno(), cadena));
  QString nombre = DesdeCp1252(doc.Titulo()).simplified();
  nombre.replace(QRegularExpression(QStringLiteral("[^\\w]+")), QStringLiteral("_"));
  dialogo.setDirectory(QDir::home());
  dialogo.selectFile(QStringLiteral("%1_%2.csv").arg(nombre).arg(kEjercicio));
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return;
  ExportarA(dialogo.selectedFiles().first());
}

void CDlgResultados::CopiarAlPortapapeles() {
  QClipboard* portapapeles_ = QGuiApplication::clipboard();
  if (portapapeles_ == nullptr) {
    Mensaje(doc.Entorno(), "ERRO003");
    return;
  }
  portapapeles_->setText(DesdeCp1252(TextoPortapapelesGrupo()), QClipboard::Clipboard);
}

CGrupoImpreso CDlgResultados::GrupoImpreso(int grupo, const std::vector<CResultado>& de) const {
  CGrupoImpreso impreso{grupo == 0 ? "F2" : "F3", de, {}, {}};
  impreso.marcadas = Marcadas(grupo, de, &impreso.marca);
  if (conExplicaciones->isChecked() && Valoracion() != nullptr)
    AnadirExplicaciones(impreso, grupo, Valoracion(), doc.Entorno());
  return impreso;
}

CImpresionResultados CDlgResultados::Impresion() const {
  CImpresionResultados datos;
  datos.titular = doc.Titulo();
  datos.grupos.push_back(GrupoImpreso(NumeroGrupo(), filas));
  return datos;
}

CImpresionResultados CDlgResultados::ImpresionTodo() const {
  CImpresionResultados datos;
  datos.titular = doc.Titulo();
  const CConfiguracion& cfg = doc.Entorno().Configuracion();
  for (int g = 0; g < 2; ++g) {
    std::vector<CResultado> de;
    if (LeerResultados(RutaResultados(cfg.DirectorioLocal(), g), &de))
      datos.grupos.push_back(GrupoImpreso(g, de));
  }
  return datos;
}

void CDlgResultados::Imprimir() {
  if (Grupo().isEmpty()) return;
  Previsualizar(Impresion(), Grupo());
}

void CDlgResultados::ImprimirTodo() {
  const CImpresionResultados datos = ImpresionTodo();
  if (datos.grupos.empty()) return;
  QString nombres;
  for (const CGrupoImpreso& g : datos.grupos)
    nombres +=
        (nombres.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromStdString(g.grupo);
  Previsualizar(datos, nombres);
}

void CDlgResultados::Previsualizar(const CImpresionResultados& datos, const QString& grupos_) {
  QPrinter impresora(QPrinter::HighResolution);
  impresora.setDocName(TextoRecurso(doc.Entorno(), 22010) + QLatin1Char(' ') + grupos_);
  // The preview's own print button opens the print dialog, which also prints to a PDF file.
  QPrintPreviewDialog vista(&impresora, this);
  vista.setWindowTitle(TextoRecurso(doc.Entorno(), 22010) + QLatin1Char(' ') + grupos_ +
                       QStringLiteral(" \u2014 ") + TitularYEjercicio());
  connect(&vista, &QPrintPreviewDialog::paintRequested, this, [this, &datos](QPrinter* p) {
    QPainter pintor(p);
    PintarResultados(pintor, *p, datos, doc.Entorno());
  });
  vista.resize(900, 700);
  emit VistaPreviaAbierta(&vista);
  vista.exec();
}
