#include "grid/cartera_vw.h"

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
constexpr int kCadenaBorrar = 123;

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
  doc.AnadirVista(this);
  // Until a holder is shown there is nothing to type into.
  if (doc.NombreTitular().empty()) {
    grid->setEnabled(false);
    grid->hide();
  }
}

CCarteraVw::~CCarteraVw() { doc.QuitarVista(this); }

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
  Enlazar();
}

void CCarteraVw::EtiquetaFila(int fila) {
  if (fila == -1) fila = grid->FilaActual();
  grid->FijarEtiquetaFila(fila, DesdeCp1252(SinBlancos(operacion_actual.descrip) +
                                            FechaDDMMAAAA(operacion_actual.fecha)));
}

void CCarteraVw::ColorearFila(int fila, uint32_t color) {
  grid->FijarCeldas(CVSFlexGrid::kColorTexto, fila, 0, fila, grid->Columnas() - 1, color);
}

void CCarteraVw::MostrarFila(int fila) {
  const int n = doc.NumeroOperaciones();
  if (fila != -1) {
    const int i = IndiceFila(fila);
    if (i >= 0 && i < n) doc.LeerOperacion(i, operacion_actual);
  }
  EtiquetaFila(fila);
  CVSGridView::MostrarFila(fila);
  const int f = fila == -1 ? grid->FilaActual() : fila;
  const uint32_t color = operacion_actual.consistente == 0 ? kRojo
                         : f == grid->FilaActual()         ? kAzul
                                                           : kNegro;
  ColorearFila(f, color);
}

void CCarteraVw::CambioDeFila(int vieja, int nueva) {
  const int fijas = grid->FilasFijas();
  if (nueva >= fijas) doc.FijarOperacionActual(IndiceFila(nueva) + 1);
  if (vieja < fijas || nueva < fijas) return;
  const int i = IndiceFila(vieja);
  if (i >= 0 && i < doc.NumeroOperaciones()) {
    COperacion op;
    doc.LeerOperacion(i, op);
    ColorearFila(vieja, op.consistente == 0 ? kRojo : kNegro);
  }
  ColorearFila(nueva, kAzul);
}

void CCarteraVw::LeerActual() {
  const int i = IndiceFila();
  if (i >= 0 && i < doc.NumeroOperaciones())
    doc.LeerOperacion(i, operacion_actual);
  else
    operacion_actual.Vaciar();
  operacion_leida = operacion_actual;
}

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
      RefrescarFilas();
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
  if (!ColumnasCompletas()) return;
  columnas[kDescrip].ComponerLista("");
  grid->FijarListaColumna(kDescrip, DesdeCp1252(columnas[kDescrip].lista));
  doc.Valorar();
  const int n = doc.NumeroOperaciones();
  grid->FijarTextoCeldas(0, kDescrip, 0, kImporte,
                         DesdeCp1252(RellenarTexto(Cadena(kCadenaTitular), {doc.NombreTitular()})));
  grid->FijarFilas(2);
  grid->FijarFilas(2 + n + 1);
  grid->FijarDibujo(false);
  operacion_actual.Vaciar();
  operacion_leida.Vaciar();
  for (int i = 0; i < n; ++i) MostrarFila(2 + i);
  grid->MoverA(2, grid->ColumnaActual());
  CambioDeFila(2, 2);
  if (n > 0) {
    doc.LeerOperacion(0, operacion_actual);
    operacion_leida = operacion_actual;
  } else {
    operacion_actual.Vaciar();
    operacion_leida.Vaciar();
  }
  grid->FijarDibujo(true);
  if (grid->isHidden()) {
    grid->show();
    grid->setEnabled(true);
  }
}

void CCarteraVw::OcultarOperaciones() {
  grid->setEnabled(false);
  grid->hide();
  doc.Entorno().Configuracion().BorrarResultados();
}

void CCarteraVw::QuitarFila() {
  grid->FijarDibujo(false);
  grid->QuitarFila(grid->FilaActual());
  LeerActual();
  grid->FijarDibujo(true);
}

void CCarteraVw::RefrescarFilas() {
  grid->FijarDibujo(false);
  const int n = doc.NumeroOperaciones();
  // A store from the grid leaves one row per operation and the empty row (and, for a moment,
  // the row typed and the empty one below it); an import changes the count by more.
  const int esperadas = 2 + n + 1;
  if (grid->Filas() < esperadas || grid->Filas() > esperadas + 1) grid->FijarFilas(esperadas);
  for (int i = 0; i < n; ++i) MostrarFila(2 + i);
  LeerActual();
  grid->FijarDibujo(true);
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
  if (!doc.Entorno().PreguntarSiNo(RellenarTexto(Cadena(kCadenaBorrar), {i + 1}))) return;
  doc.BorrarOperacion(i);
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
  const int n = doc.NumeroOperaciones();
  if (HayCambios()) {
    if (FilaCompleta(fv)) {
      const int antes = recargas;
      const int guardada = doc.GuardarOperacion(operacion_actual, IndiceFila(fv));
      if (recargas != antes) return;
      if (guardada) {
        EtiquetaFila(fv);
      } else if (fv >= grid->FilasFijas()) {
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
          CambioDeFila(fn, fv);
          EstadoColumnas();
          return;
        }
      }
    } else {
      if (IndiceFila(fv) >= n && operacion_actual.registro == -1) operacion_actual.Vaciar();
      MostrarFila(fv);
    }
  }
  grid->FijarCeldas(CVSFlexGrid::kFondo, fv, kTitulos, fv, kImporte, 0);
  const int i = IndiceFila(fn);
  if (i >= 0 && i < doc.NumeroOperaciones())
    doc.LeerOperacion(i, operacion_actual);
  else
    operacion_actual.Vaciar();
  operacion_leida = operacion_actual;
  CambioDeFila(fv, fn);
  EstadoColumnas();
}

void CCarteraVw::DespuesDeEditar(int f, int c) {
  if (!ColumnasCompletas()) return;
  GuardarCelda(f, c);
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
  std::string fecha;
  std::string codigo;
  bool ok = true;
  if (c == kOperac) {
    fecha = FechaDDMMAAAA(operacion_actual.fecha);
    if (!ACp1252(grid->TextoEditor(), &codigo)) return;
  } else if (c == kFecha) {
    std::string tecleada;
    if (!ACp1252(grid->TextoEditor(), &tecleada)) return;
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
  if (!fecha.empty() && !codigo.empty() && codigo == CODIGO_DA) {
    CAjustar ajustar;
    if (ajustar.CompararFechas(fecha, "01011992") < 0) {
      CDlgMensaje(doc.Entorno()).Mostrar("KD00006", ICONO_STOP, "");
      *cancelar = true;
    }
  }
}
