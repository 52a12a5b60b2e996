#include "grid/cartera_vw.h"

#include <QCoreApplication>
#include <QStatusTipEvent>

#include "document/ajustar.h"
#include "document/entrada.h"
#include "grid/texto.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"
#include "store/recursos.h"
#include "store/textos.h"

namespace {

constexpr uint32_t kNegro = 0;
constexpr uint32_t kAzul = 0xFF0000;
constexpr uint32_t kRojo = 0x0000FF;
constexpr uint32_t kAmarilloPalido = 0xC0FFFF;
constexpr int kCadenaValoresActualizados = 61451;
constexpr int kCadenaTitular = 127;
constexpr int kCadenaBorrar = 129;
constexpr int kCadenaTitulos = 130;
constexpr int kCadenaParecida = 64001;
// The longest list Alt+Down shows: beyond it the user types a letter more.
constexpr size_t kMaximoCompletaciones = 200;
// The status bar's reasons: string kCadenaAvisos + EAvisoEntrada - 1, "%s" the typed text.
constexpr int kCadenaAvisos = 64100;

enum {
  kDescrip = 0,
  kOperac = 1,
  kFecha = 2,
  kTitulos = 3,
  kImporte = 4,
  kTitulos2 = 5,
  kValor = 6
};

bool Lleno(const QString& t) { return !t.trimmed().isEmpty(); }

}  // namespace

CCarteraVw::CCarteraVw(CDoc& doc_, QWidget* padre) : CVSGridView(doc_.Entorno(), padre), doc(doc_) {
  tabla_campos = "CAMPOS_X";
  indice_campos = "CLAVEGRID";
  clave_grid = "1";
  tipo_registro = 1;
  dos_filas_fijas = true;
  columna_fija = false;
  FijarLetraIdioma();
  ActualizacionInicial();
  grid->FijarFuente(this);
  doc.AnadirVista(this);
  // Until a holder is shown there is nothing to type into.
  if (doc.NombreTitular().empty()) {
    grid->setEnabled(false);
    grid->hide();
  }
}

CCarteraVw::~CCarteraVw() {
  grid->FijarFuente(nullptr);
  doc.QuitarVista(this);
}

std::string CCarteraVw::Cadena(int numero) const { return doc.Entorno().Cadena(numero); }

void CCarteraVw::FijarLetraIdioma() {
  const char letra = doc.Entorno().Configuracion().IdiomaActual();
  if (tabla_campos.size() >= 8) tabla_campos[7] = letra;
}

std::string CCarteraVw::DirectorioCampos() {
  return doc.Entorno().Configuracion().DirectorioLocal();
}

bool CCarteraVw::HayCambios() { return operacion_actual.EsDistinta(operacion_leida); }

void CCarteraVw::Enlazar() {
  if (!ColumnasCompletas()) return;
  columnas[kDescrip].Enlazar(&operacion_actual.descrip);
  columnas[kOperac].Enlazar(&operacion_actual.operac);
  columnas[kFecha].Enlazar(&operacion_actual.fecha);
  columnas[kTitulos].Enlazar(&operacion_actual.ntitul_1);
  columnas[kImporte].Enlazar(&operacion_actual.importe);
  columnas[kTitulos2].Enlazar(&operacion_actual.ntitul_2);
  columnas[kValor].Enlazar(&operacion_actual.valor);
}

void CCarteraVw::PrepararGrid() {
  CVSGridView::PrepararGrid();
  const QString valores = DesdeCp1252(Cadena(kCadenaValoresActualizados));
  grid->FijarTextoCelda(0, kTitulos2, valores);
  grid->FijarTextoCelda(0, kValor, valores);
  grid->FijarTextoCeldas(0, kDescrip, 0, kImporte, QStringLiteral(" "));
  grid->FijarCeldas(CVSFlexGrid::kAlineacion, 0, 0, 0, grid->Columnas() - 1, 4);
  grid->FijarCeldas(CVSFlexGrid::kNegrita, 0, 0, 0, grid->Columnas() - 1, 1);
  grid->FijarCeldas(CVSFlexGrid::kColorTexto, 0, kDescrip, 0, kImporte, kNegro);
  grid->FijarCombinarFila(0, true);
  grid->FijarCompletarColumna(kDescrip, true);
  Enlazar();
}

// ---- The grid's source ----

const COperacion* CCarteraVw::RegistroDeFila(int fila, COperacion* copia) const {
  if (fila == fila_actual_registro) return &operacion_actual;
  const int i = OperacionDeFila(fila);
  if (i < 0 || i >= doc.NumeroOperaciones()) return nullptr;
  doc.LeerOperacion(i, *copia);
  return copia;
}

QString CCarteraVw::TextoFuente(int fila, int columna) const {
  if (!ColumnasCompletas() || columna < 0 || columna >= static_cast<int>(columnas.size()))
    return {};
  COperacion copia;
  const COperacion* op = RegistroDeFila(fila, &copia);
  if (!op) return {};
  const CCampoGrid& c = columnas[static_cast<size_t>(columna)];
  switch (columna) {
    case kDescrip:
      return DesdeCp1252(c.TextoDe(op->descrip));
    case kOperac:
      return DesdeCp1252(c.TextoDe(op->operac));
    case kFecha:
      return DesdeCp1252(c.TextoDe(op->fecha));
    case kTitulos:
      return DesdeCp1252(c.TextoDe(op->ntitul_1));
    case kImporte:
      return DesdeCp1252(c.TextoDe(op->importe));
    case kTitulos2:
      return DesdeCp1252(c.TextoDe(op->ntitul_2));
    case kValor:
      return DesdeCp1252(c.TextoDe(op->valor));
    default:
      return {};
  }
}

uint32_t CCarteraVw::ColorFuente(int fila, int) const {
  COperacion copia;
  const COperacion* op = RegistroDeFila(fila, &copia);
  const bool roja = op != nullptr && op->consistente == 0;
  if (fila == grid->FilaActual()) return roja && roja_actual ? kRojo : kAzul;
  return roja ? kRojo : kNegro;
}

uint32_t CCarteraVw::FondoFuente(int fila, int columna) const {
  // The output-only columns of every operation are pale yellow; the empty row is not, until
  // what is typed into it makes an operation of it.
  if (columna < 0 || columna >= static_cast<int>(columnas.size())) return 0;
  const int i = OperacionDeFila(fila);
  const bool operacion = i >= 0 && i < doc.NumeroOperaciones();
  return operacion && columnas[static_cast<size_t>(columna)].SOLOSALIDA ? kAmarilloPalido : 0;
}

QString CCarteraVw::EtiquetaFuente(int fila) const {
  COperacion copia;
  const COperacion* op = RegistroDeFila(fila, &copia);
  if (!op) return {};
  return DesdeCp1252(SinBlancos(op->descrip) + FechaDDMMAAAA(op->fecha));
}

void CCarteraVw::RefrescarOperacion(int i) {
  const int fila = FilaDeOperacion(i);
  if (fila == fila_actual_registro) LeerFila(fila);
  grid->RefrescarFilas(fila, fila);
}

void CCarteraVw::AnadirDescripciones(int desde, int hasta) {
  if (!ColumnasCompletas()) return;
  CCampoGrid& c = columnas[kDescrip];
  if (c.TIPODATO != 'T') return;
  bool anadida = false;
  COperacion op;
  for (int i = std::max(desde, 0); i < std::min(hasta, doc.NumeroOperaciones()); ++i) {
    doc.LeerOperacion(i, op);
    const std::string texto = c.TextoDe(op.descrip);
    if (c.EnLista(texto)) continue;
    c.ComponerLista(texto);
    anadida = true;
  }
  if (anadida) grid->FijarListaColumna(kDescrip, DesdeCp1252(c.lista));
}

// ---- Rows ----

void CCarteraVw::MostrarFila(int fila) {
  // A row shown again shows its record: the document's operation (what was typed into it
  // dropped), or for the cursor's row (-1) the record on show.
  if (fila != -1) {
    const int i = IndiceFila(fila);
    if (i >= 0 && i < doc.NumeroOperaciones()) doc.LeerOperacion(i, operacion_actual);
    fila_actual_registro = fila;
  }
  const int f = fila == -1 ? grid->FilaActual() : fila;
  if (f == grid->FilaActual()) roja_actual = true;
  grid->RefrescarFilas(f, f);
}

void CCarteraVw::CambioDeFila(int vieja, int nueva) {
  const int fijas = grid->FilasFijas();
  if (nueva >= fijas) doc.FijarOperacionActual(IndiceFila(nueva) + 1);
  roja_actual = false;
  if (vieja < fijas || nueva < fijas) return;
  grid->Redibujar(vieja, 0, vieja, grid->Columnas() - 1);
  grid->Redibujar(nueva, 0, nueva, grid->Columnas() - 1);
}

void CCarteraVw::LeerFila(int fila) {
  const int i = IndiceFila(fila);
  if (i >= 0 && i < doc.NumeroOperaciones())
    doc.LeerOperacion(i, operacion_actual);
  else
    operacion_actual.Vaciar();
  operacion_leida = operacion_actual;
  fila_actual_registro = fila;
}

void CCarteraVw::LeerActual() { LeerFila(grid->FilaActual()); }

bool CCarteraVw::FilaCompleta(int fila) const {
  return Lleno(grid->TextoCelda(fila, kDescrip)) && Lleno(grid->TextoCelda(fila, kOperac)) &&
         Lleno(grid->TextoCelda(fila, kFecha));
}

// ---- Hints ----

void CCarteraVw::Actualizar(int aviso, const void* objeto) {
  switch (aviso) {
    case AVISO_OPERACIONES_CARGADAS:
      CargarOperaciones();
      break;
    case AVISO_SIN_TITULAR:
      OcultarOperaciones();
      break;
    case AVISO_OPERACION_QUITADA:
      QuitarFila();
      break;
    case AVISO_VALORES_RECALCULADOS:
      RefrescarFilas(static_cast<const CValoresCambiados*>(objeto));
      break;
    case AVISO_BUSCAR_OPERACION:
      if (objeto) BuscarOperacion(*static_cast<const std::string*>(objeto));
      break;
    case AVISO_CAMBIO_IDIOMA:
      if (preparado) RecargarDiccionario();
      break;
    default:
      break;
  }
}

void CCarteraVw::CargarOperaciones() {
  ++recargas;
  MostrarAviso({});
  if (!ColumnasCompletas()) return;
  columnas[kDescrip].ComponerLista("");
  grid->FijarListaColumna(kDescrip, DesdeCp1252(columnas[kDescrip].lista));
  doc.Valorar();
  const int n = doc.NumeroOperaciones();
  grid->FijarTextoCeldas(0, kDescrip, 0, kImporte,
                         DesdeCp1252(RellenarTexto(Cadena(kCadenaTitular), {doc.NombreTitular()})));
  grid->FijarDibujo(false);
  // The rows are the document's operations and the empty row: nothing is copied into them.
  grid->FijarFilas(2);
  operacion_actual.Vaciar();
  operacion_leida.Vaciar();
  fila_actual_registro = -1;
  grid->FijarFilas(2 + n + 1);
  AnadirDescripciones(0, n);
  grid->MoverA(2, grid->ColumnaActual());
  CambioDeFila(2, 2);
  LeerFila(2);
  grid->FijarDibujo(true);
  if (grid->isHidden()) {
    grid->show();
    grid->setEnabled(true);
  }
}

void CCarteraVw::OcultarOperaciones() {
  grid->setEnabled(false);
  grid->hide();
}

void CCarteraVw::QuitarFila() {
  grid->FijarDibujo(false);
  fila_actual_registro = -1;
  grid->QuitarFila(grid->FilaActual());
  LeerActual();
  grid->FijarDibujo(true);
}

void CCarteraVw::RefrescarFilas(const CValoresCambiados* cambios) {
  const int n = doc.NumeroOperaciones();
  // A store from the grid leaves one row per operation and the empty row (and, for a moment,
  // the row typed and the empty one below it); an import changes the count by more.
  const int esperadas = 2 + n + 1;
  const bool otraCuenta = grid->Filas() < esperadas || grid->Filas() > esperadas + 1;
  if (otraCuenta) grid->FijarFilas(esperadas);
  LeerActual();
  // The cursor's row shows its record again, red when inconsistent.
  if (IndiceFila() < n) roja_actual = true;
  if (cambios == nullptr || cambios->todas || otraCuenta) {
    AnadirDescripciones(0, n);
    grid->RefrescarFilas(2, grid->Filas() - 1);
    return;
  }
  // Only what the run changed is drawn again: the row stored, the values that moved, the
  // operations whose consistency changed (their colour), and the cursor's row.
  if (cambios->guardada >= 0) {
    AnadirDescripciones(cambios->guardada, cambios->guardada + 1);
    grid->RefrescarFilas(FilaDeOperacion(cambios->guardada), FilaDeOperacion(cambios->guardada));
  }
  for (int i : cambios->valores)
    grid->Redibujar(FilaDeOperacion(i), kTitulos2, FilaDeOperacion(i), kValor);
  for (int i : cambios->consistencia)
    grid->Redibujar(FilaDeOperacion(i), 0, FilaDeOperacion(i), grid->Columnas() - 1);
  grid->RefrescarFilas(grid->FilaActual(), grid->FilaActual());
}

void CCarteraVw::BuscarOperacion(const std::string& clave) {
  const int fila = grid->BuscarEtiqueta(DesdeCp1252(SinBlancos(clave)), 2);
  if (fila == -1) {
    CDlgMensaje(doc.Entorno()).Mostrar("KD00007", ICONO_INFORMACION, "");
    return;
  }
  grid->FijarFilaActual(fila);
  if (!grid->FilaEnPantalla(fila)) grid->MostrarCelda(fila, 0);
}

void CCarteraVw::RecargarDiccionario() {
  FijarLetraIdioma();
  for (CCampoGrid& c : columnas) c.Desenlazar();
  columnas.clear();
  CVSGridView::CargarDiccionario();
  Enlazar();
  CargarLista(kOperac);
  const QString valores = DesdeCp1252(Cadena(kCadenaValoresActualizados));
  grid->FijarTextoCelda(0, kTitulos2, valores);
  grid->FijarTextoCelda(0, kValor, valores);
  const int cabecera = grid->FilasFijas() - 1;
  for (size_t i = 0; i < columnas.size() && static_cast<int>(i) < grid->Columnas(); ++i)
    grid->FijarTextoCelda(cabecera, static_cast<int>(i), DesdeCp1252(columnas[i].DESCCORTA));
}

// ---- Deleting ----

bool CCarteraVw::PuedeBorrar() const {
  // Whether the grid is the pane in use is the frame's to say: a menu opened by keys takes the
  // focus away from the grid, and the command must still be there for it.
  return grid->isVisible() && grid->FilaActual() < grid->Filas() - 1 && IndiceFila() >= 0 &&
         IndiceFila() < doc.NumeroOperaciones();
}

void CCarteraVw::BorrarOperacion() {
  const int i = IndiceFila();
  if (i < 0 || i >= doc.NumeroOperaciones()) return;
  if (!doc.Entorno().PreguntarSiNo(PreguntaBorrar(i))) return;
  doc.BorrarOperacion(i);
}

std::string CCarteraVw::PreguntaBorrar(int i) const {
  COperacion op;
  doc.LeerOperacion(i, op);
  if (!ColumnasCompletas()) return RellenarTexto(Cadena(kCadenaBorrar), {SinBlancos(op.descrip)});
  // The row as the user sees it: what its code takes, formatted by its column.
  const auto celda = [this](int columna, const std::string& texto) {
    std::string mostrado;
    if (!ACp1252(grid->TextoConFormato(columna, DesdeCp1252(SinBlancos(texto))), &mostrado))
      return SinBlancos(texto);
    return mostrado;
  };
  std::string texto = celda(kDescrip, columnas[kDescrip].TextoDe(op.descrip));
  texto += ", " + celda(kOperac, columnas[kOperac].TextoDe(op.operac));
  texto += ", " + celda(kFecha, columnas[kFecha].TextoDe(op.fecha));
  if (op.operac != CODIGO_DA)
    texto += ", " + RellenarTexto(Cadena(kCadenaTitulos),
                                  {celda(kTitulos, columnas[kTitulos].TextoDe(op.ntitul_1))});
  if (op.operac != CODIGO_ACL)
    texto += ", " + celda(kImporte, columnas[kImporte].TextoDe(op.importe));
  return RellenarTexto(Cadena(kCadenaBorrar), {texto});
}

bool CCarteraVw::AbandonarFila(int f) {
  if (!ColumnasCompletas() || f != grid->FilaActual()) return false;
  const bool cambios =
      HayCambios() || grid->Filas() != FilaDeOperacion(doc.NumeroOperaciones()) + 1;
  if (!cambios) return false;
  grid->FijarDibujo(false);
  // The rows are again one per operation and the empty one, the row its record as stored.
  grid->FijarFilas(FilaDeOperacion(doc.NumeroOperaciones()) + 1);
  LeerFila(f);
  grid->FijarCeldas(CVSFlexGrid::kFondo, f, kTitulos, f, kImporte, 0);
  if (IndiceFila(f) >= doc.NumeroOperaciones())
    grid->FijarCeldas(CVSFlexGrid::kFondo, f, kTitulos2, f, kValor, 0);
  grid->RefrescarFilas(f, f);
  EstadoColumnas();
  grid->FijarDibujo(true);
  return true;
}

// ---- Entry rules ----

void CCarteraVw::DespuesDeMover(int fv, int cv, int fn, int cn) {
  if (!preparado || volviendo || !ColumnasCompletas()) return;
  // Entering the empty row starts at its description.
  const int ultima = grid->Filas() - 1;
  if (fv != ultima && fn == ultima && cn != kDescrip) {
    grid->FijarColumnaActual(kDescrip);
    cn = kDescrip;
  }
  if (fv == fn) return;
  // The hint was about the row left; it goes with it.
  MostrarAviso({});
  // What the status bar said of the row left goes with it, unless the row is dropped below.
  if (aviso_mostrado != 0) Avisar(0);
  const int n = doc.NumeroOperaciones();
  if (HayCambios()) {
    if (FilaCompleta(fv)) {
      // The number the code needs, left empty, is stored as 0 as it always was; the status
      // bar says it is missing until it is given.
      int falta = AvisoCelda(kTitulos, grid->TextoCelda(fv, kTitulos), true);
      if (falta == 0) falta = AvisoCelda(kImporte, grid->TextoCelda(fv, kImporte), true);
      if (falta != static_cast<int>(EAvisoEntrada::kTitulosFalta) &&
          falta != static_cast<int>(EAvisoEntrada::kImporteFalta))
        falta = 0;
      const int antes = recargas;
      const int guardada = doc.GuardarOperacion(operacion_actual, IndiceFila(fv));
      if (recargas != antes) return;
      if (guardada && falta != 0) {
        Avisar(falta);
        aviso_queda = true;
      }
      if (!guardada && fv >= grid->FilasFijas()) {
        // The document said why it could not store the row: the cursor goes back to it with
        // what was typed, so that leaving it again tries again and nothing typed is lost.
        const COperacion tecleada = operacion_actual;
        const COperacion leida = operacion_leida;
        volviendo = true;
        const bool vuelto = grid->MoverA(fv, cv);
        volviendo = false;
        if (vuelto) {
          operacion_actual = tecleada;
          operacion_leida = leida;
          fila_actual_registro = fv;
          CambioDeFila(fn, fv);
          EstadoColumnas();
          return;
        }
      }
    } else {
      // A row without its description, code and date cannot be stored: say what it lacked.
      if (SinBlancos(operacion_actual.descrip).empty()) {
        Avisar(static_cast<int>(EAvisoEntrada::kDescripcionVacia));
        aviso_queda = true;
      }
      if (IndiceFila(fv) >= n && operacion_actual.registro == -1) operacion_actual.Vaciar();
      MostrarFila(fv);
    }
  } else {
    // Nothing changed, but a text typed may read otherwise than the value it gave ("0100"):
    // the row shows its operation as stored.
    grid->RefrescarFilas(fv, fv);
  }
  grid->FijarCeldas(CVSFlexGrid::kFondo, fv, kTitulos, fv, kImporte, 0);
  LeerFila(fn);
  CambioDeFila(fv, fn);
  EstadoColumnas();
}

QStringList CCarteraVw::Completaciones(int, int c, const QString& tecleado) {
  std::string texto;
  if (c != kDescrip || !ACp1252(tecleado, &texto)) return {};
  QStringList completas;
  for (const std::string& d : doc.CompletarDescripcion(texto, kMaximoCompletaciones))
    completas.append(DesdeCp1252(d));
  return completas;
}

void CCarteraVw::MostrarAviso(const QString& texto) {
  if (texto.isEmpty() && aviso_descripcion.isEmpty()) return;
  aviso_descripcion = texto;
  // The status tip travels up to the main window, whose status bar shows it.
  QStatusTipEvent evento(texto);
  QCoreApplication::sendEvent(this, &evento);
}

void CCarteraVw::AvisarDescripcionParecida() {
  const std::string parecida = doc.DescripcionParecida(operacion_actual.descrip);
  if (parecida.empty()) {
    MostrarAviso({});
    return;
  }
  MostrarAviso(DesdeCp1252(
      RellenarTexto(Cadena(kCadenaParecida), {SinBlancos(operacion_actual.descrip), parecida})));
}

void CCarteraVw::DespuesDeEditar(int f, int c) {
  if (!ColumnasCompletas()) return;
  GuardarCelda(f, c);
  if (c == kDescrip) AvisarDescripcionParecida();
  const int ultima = grid->Filas() - 1;
  const bool descripcion = !SinBlancos(operacion_actual.descrip).empty();
  const bool completa =
      descripcion && !operacion_actual.operac.empty() && !operacion_actual.fecha.empty();
  if (grid->FilaActual() == ultima && completa) {
    grid->FijarFilas(grid->Filas() + 1);
    grid->FijarCeldas(CVSFlexGrid::kFondo, f, kTitulos2, f, kValor, kAmarilloPalido);
  } else if (grid->FilaActual() == ultima - 1 && operacion_actual.registro == -1 && !completa) {
    grid->FijarDibujo(false);
    const int primera = grid->PrimeraFilaVisible();
    grid->QuitarFila();
    if (grid->PrimeraFilaVisible() != primera) grid->FijarPrimeraFilaVisible(primera);
    grid->FijarDibujo(true);
  }
  if (c == kOperac) EstadoColumnas();
}

void CCarteraVw::EstadoColumnas() {
  if (!ColumnasCompletas()) return;
  bool titulos = true;
  bool importe = true;
  if (operacion_actual.operac == CODIGO_ACL) {
    columnas[kImporte].Vaciar();
    MostrarFila(-1);
    importe = false;
  } else if (operacion_actual.operac == CODIGO_DA) {
    columnas[kTitulos].Vaciar();
    MostrarFila(-1);
    titulos = false;
  }
  columnas[kTitulos].editable = titulos;
  columnas[kImporte].editable = importe;
  const int f = grid->FilaActual();
  grid->FijarCeldas(CVSFlexGrid::kFondo, f, kTitulos, f, kTitulos,
                    titulos ? 0 : COLOR_SISTEMA_ESPACIO_TRABAJO);
  grid->FijarCeldas(CVSFlexGrid::kFondo, f, kImporte, f, kImporte,
                    importe ? 0 : COLOR_SISTEMA_ESPACIO_TRABAJO);
}

void CCarteraVw::ValidarEdicion(int, int c, bool* cancelar) {
  const QString editor = grid->TextoEditor();
  const int aviso = AvisoCelda(c, editor, true);
  switch (static_cast<EAvisoEntrada>(aviso)) {
    case EAvisoEntrada::kNinguno:
    case EAvisoEntrada::kFechaDA:  // told below, with its message
      break;
    case EAvisoEntrada::kDescripcionVacia:
    case EAvisoEntrada::kTitulosFalta:
    case EAvisoEntrada::kImporteFalta:
      // Taken as before (an operation may be typed in any order); the status bar says what
      // the row still lacks until it is given.
      Avisar(aviso, editor);
      aviso_queda = true;
      break;
    default:
      // The cell keeps the typed text, the status bar says why it cannot be taken: a number
      // with decimals the field cannot hold would be rounded without a word.
      Avisar(aviso, editor);
      *cancelar = true;
      return;
  }
  std::string fecha;
  std::string codigo;
  bool ok = true;
  if (c == kOperac) {
    fecha = FechaDDMMAAAA(operacion_actual.fecha);
    if (!ACp1252(editor, &codigo)) return;
  } else if (c == kFecha) {
    std::string tecleada;
    if (!ACp1252(editor, &tecleada)) return;
    const std::string completada = CompletarFechaTecleada(tecleada, &ok);
    if (!ok) {
      *cancelar = true;
      return;
    }
    grid->FijarTextoEditor(DesdeCp1252(completada));
    if (!completada.empty())
      fecha = completada.substr(0, 2) + completada.substr(3, 2) + completada.substr(6, 4);
    codigo = operacion_actual.operac;
  } else {
    return;
  }
  if (!FechaAdmitidaParaCodigo(codigo, fecha)) {
    Avisar(static_cast<int>(EAvisoEntrada::kFechaDA));
    CDlgMensaje(doc.Entorno()).Mostrar("KD00006", ICONO_STOP, "");
    *cancelar = true;
  }
}

// ---- The status bar's reasons ----

int CCarteraVw::AvisoCelda(int c, const QString& texto, bool aceptando) const {
  ECeldaEntrada celda;
  switch (c) {
    case kDescrip:
      celda = ECeldaEntrada::kDescripcion;
      break;
    case kOperac:
      celda = ECeldaEntrada::kCodigo;
      break;
    case kFecha:
      celda = ECeldaEntrada::kFecha;
      break;
    case kTitulos:
      celda = ECeldaEntrada::kTitulos;
      break;
    case kImporte:
      celda = ECeldaEntrada::kImporte;
      break;
    default:
      return static_cast<int>(EAvisoEntrada::kNinguno);
  }
  return static_cast<int>(AvisoCeldaTecleada(celda, texto.toStdString(), operacion_actual.operac,
                                             FechaDDMMAAAA(operacion_actual.fecha), aceptando));
}

void CCarteraVw::Avisar(int aviso, const QString& texto) {
  aviso_mostrado = aviso;
  aviso_queda = false;
  if (aviso == static_cast<int>(EAvisoEntrada::kNinguno)) {
    emit AvisoEntrada(QString());
    return;
  }
  // The date mask's places not typed ("_") are no part of what was typed.
  std::string tecleado;
  if (!ACp1252(QString(texto).remove(u'_').trimmed(), &tecleado)) tecleado.clear();
  emit AvisoEntrada(DesdeCp1252(RellenarTexto(Cadena(kCadenaAvisos + aviso - 1), {tecleado})));
}

void CCarteraVw::AntesDeEditar(int f, int c, bool* cancelar) {
  CVSGridView::AntesDeEditar(f, c, cancelar);
  if (!*cancelar || !ColumnasCompletas()) return;
  // Keys typed into a cell the code switches off are not dropped without a word.
  if (c == kTitulos && operacion_actual.operac == CODIGO_DA)
    Avisar(static_cast<int>(EAvisoEntrada::kSinTitulos));
  else if (c == kImporte && operacion_actual.operac == CODIGO_ACL)
    Avisar(static_cast<int>(EAvisoEntrada::kSinImporte));
}

void CCarteraVw::TextoEditorCambiado(int, int c) {
  const QString texto = grid->TextoEditor();
  const int aviso = AvisoCelda(c, texto, false);
  // A warning about the cell goes once typing mends it; while typing, only what more typing
  // cannot mend is told.
  if (aviso != aviso_mostrado || aviso != 0) Avisar(aviso, texto);
}

void CCarteraVw::TeclaRechazada(int, int, const QString& texto) {
  Avisar(static_cast<int>(EAvisoEntrada::kCaracter), texto);
}

void CCarteraVw::EditorCerrado(int, int) {
  if (aviso_mostrado != 0 && !aviso_queda) Avisar(0);
}
