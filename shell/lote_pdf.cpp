#include "shell/lote_pdf.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <iostream>
#include <memory>
#include <vector>

#include "document/doc.h"
#include "document/resultado.h"
#include "document/valoracion.h"
#include "shell/impresion_resultados.h"
#include "store/base_datos.h"
#include "store/codificacion.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"
#include "store/recursos.h"

namespace {

// The batch run's outside world: standard error, no questions, the strings of the language
// library named by the settings.
class CEntornoLote : public CEntorno {
 public:
  explicit CEntornoLote(const std::string& ini) : configuracion(ini) {
    const char letra = configuracion.IdiomaActual();
    FijarDirectorioMensajes(configuracion.DirectorioLocal());
    FijarIdiomaMensajes(letra);
    std::string biblioteca = "RKD99W_X.DLL";
    biblioteca[7] = letra;
    long error = 0;
    const std::string ruta = ResolverRuta(configuracion.DirectorioLocal() + biblioteca);
    if (!recursos.CargarBiblioteca(ruta, &error)) AvisarFalloBiblioteca(*this, ruta, error);
  }

  int PresentarMensaje(const CMensajeCompuesto& mensaje) override {
    const std::string linea =
        mensaje.titulo.empty() ? mensaje.texto : mensaje.titulo + ": " + mensaje.texto;
    std::cerr << AUtf8(linea) << std::endl;
    return 2;
  }
  void CajaMensaje(const std::string& texto, Icono) override {
    std::cerr << AUtf8(texto) << std::endl;
  }
  bool PreguntarSiNo(const std::string& texto) override {
    std::cerr << AUtf8(texto) << std::endl;
    return false;
  }
  void CursorEspera(bool) override {}
  void IniciarProgreso(const std::string&) override {}
  void AvanzarProgreso(int) override {}
  void TerminarProgreso() override {}
  bool ElegirTitular(std::string*) override { return false; }
  bool ElegirOperacion(std::string*) override { return false; }
  std::string Cadena(int numero) override { return recursos.Cadena(numero); }
  CConfiguracion& Configuracion() override { return configuracion; }

 private:
  CConfiguracion configuracion;
  CRecursos recursos;
};

void Mensaje(CEntorno& entorno, const char* clave, const std::string& extra = "") {
  CDlgMensaje dlg(entorno);
  dlg.Mostrar(clave, ICONO_INFORMACION, extra);
}

// What the first page says when the run found inconsistent operations: the catalogue's own
// words for it, as the results command shows them.
std::string TextoInconsistente(CEntorno& entorno) {
  CDlgMensaje dlg(entorno);
  if (dlg.CargarMensaje("KD00003", true) && !dlg.Texto().empty()) return dlg.Texto();
  return entorno.Cadena(22050);
}

// Writes into `fichero` (open) and replaces the PDF with it only when all of it was written.
bool EscribirPdf(CEntorno& entorno, QSaveFile& fichero, const CImpresionResultados& datos) {
  int paginas = 0;
  {
    QPdfWriter pdf(&fichero);
    pdf.setCreator(QString::fromStdString(AUtf8(entorno.Cadena(57344))));
    pdf.setTitle(QString::fromStdString(AUtf8(datos.titular)));
    pdf.setResolution(600);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(15, 10, 15, 10), QPageLayout::Millimeter));
    paginas = ImprimirResultados(pdf, datos, entorno);
  }
  if (paginas == 0 || fichero.error() != QFileDevice::NoError) {
    fichero.cancelWriting();
    return false;
  }
  return fichero.commit();
}

void NoSePuedeEscribir(CEntorno& entorno, const std::string& salida) {
  entorno.CajaMensaje(RellenarTexto(entorno.Cadena(22060), {DeUtf8(salida)}), ICONO_EXCLAMACION);
}

int Ejecutar(CEntorno& entorno, const std::string& salida, const std::string& titular_utf8,
             const COpcionesLotePdf& opciones) {
  CConfiguracion& cfg = entorno.Configuracion();
  // A PDF that cannot be written is known before the holder is touched; the one there stays
  // as it is until the new one is complete.
  QSaveFile fichero(QString::fromStdString(salida));
  if (salida.empty() || !fichero.open(QIODevice::WriteOnly)) {
    NoSePuedeEscribir(entorno, salida);
    return LOTE_FALLO;
  }
  // The run's results files go to a directory of its own: a window open on the same
  // installation keeps showing (and later deletes) its own GANPERF2/3.DAT.
  QTemporaryDir propios(QDir::tempPath() + QStringLiteral("/tarvimo-lote-XXXXXX"));
  if (!propios.isValid()) {
    NoSePuedeEscribir(entorno, propios.path().toStdString());
    fichero.cancelWriting();
    return LOTE_FALLO;
  }
  struct CResultadosPropios {
    CConfiguracion& cfg;
    ~CResultadosPropios() {
      cfg.BorrarResultados();
      cfg.FijarDirectorioResultados("");
    }
  } aparte{cfg};
  cfg.FijarDirectorioResultados(propios.path().toStdString());
  CDoc doc(entorno);
  if (!doc.NuevoDocumento()) return LOTE_FALLO;
  doc.CargarTitulares(true);
  const std::string nombre = DeUtf8(titular_utf8);
  if (!doc.AbrirTitular(nombre)) {
    Mensaje(entorno, doc.ExisteTitular(nombre) ? "KD00004" : "KD00002");
    doc.CerrarDocumento();
    fichero.cancelWriting();
    return LOTE_FALLO;
  }
  doc.SeleccionarTitular(nombre);
  // The trail is kept in every run: the loss rows the two-month rule warns about carry their
  // mark in the printout, explained or not.
  doc.FijarExplicaciones(true);
  const bool coherente = doc.Valorar();
  const CValoracion* valoracion = doc.ResultadosGuardados() ? doc.UltimaValoracion() : nullptr;

  CImpresionResultados datos;
  datos.titular = doc.Titulo();
  if (!coherente) datos.aviso = TextoInconsistente(entorno);
  for (int grupo = 0; grupo < 2; ++grupo) {
    CGrupoImpreso impreso;
    impreso.grupo = grupo == 0 ? "F2" : "F3";
    if (!opciones.grupo.empty() && opciones.grupo != impreso.grupo) continue;
    const std::string ruta = RutaResultados(cfg.DirectorioResultados(), grupo);
    LeerResultados(ruta, &impreso.filas);  // a group without a file prints as empty
    impreso.marcadas = FilasMarcadas(valoracion, grupo, impreso.filas, &impreso.marca, entorno);
    if (opciones.explicaciones && valoracion != nullptr)
      AnadirExplicaciones(impreso, grupo, valoracion, entorno);
    datos.grupos.push_back(std::move(impreso));
  }
  const bool escrito = EscribirPdf(entorno, fichero, datos);
  doc.CerrarTitular(nombre);
  doc.CerrarDocumento();
  if (!escrito) {
    NoSePuedeEscribir(entorno, salida);
    return LOTE_FALLO;
  }
  return coherente ? LOTE_BIEN : LOTE_INCONSISTENTE;
}

}  // namespace

int EjecutarLotePdf(const std::string& ini, const std::string& salida,
                    const std::string& titular_utf8, CEntorno* entorno) {
  return EjecutarLotePdf(ini, salida, titular_utf8, COpcionesLotePdf{}, entorno);
}

int EjecutarLotePdf(const std::string& ini, const std::string& salida,
                    const std::string& titular_utf8, const COpcionesLotePdf& opciones,
                    CEntorno* entorno) {
  std::unique_ptr<CEntornoLote> propio;
  if (entorno == nullptr) {
    propio = std::make_unique<CEntornoLote>(ini.empty() ? CConfiguracion::RutaPorDefecto() : ini);
    entorno = propio.get();
  }
  return Ejecutar(*entorno, salida, titular_utf8, opciones);
}

bool ArgumentosLotePdf(int argc, char** argv, std::string* ini, std::string* salida,
                       std::string* titular_utf8) {
  return ArgumentosLotePdf(argc, argv, ini, salida, titular_utf8, nullptr);
}

bool ArgumentosLotePdf(int argc, char** argv, std::string* ini, std::string* salida,
                       std::string* titular_utf8, COpcionesLotePdf* opciones) {
  bool pdf = false;
  COpcionesLotePdf leidas;
  std::string i, s;
  std::vector<std::string> sueltos;
  bool solo_sueltos = false;  // after "--", a holder whose name starts with "-"
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (solo_sueltos) {
      sueltos.push_back(arg);
    } else if (arg == "--") {
      solo_sueltos = true;
    } else if (arg == "--ini" || arg == "--pdf") {
      if (a + 1 >= argc) return false;
      (arg == "--ini" ? i : s) = argv[++a];
      pdf = pdf || arg == "--pdf";
    } else if (arg == "--explicaciones" && opciones != nullptr) {
      leidas.explicaciones = true;
    } else if (arg == "--grupo" && opciones != nullptr) {
      // A group is F2 or F3; a line ending in --grupo names no holder.
      if (a + 1 >= argc) return false;
      leidas.grupo = argv[++a];
      if (leidas.grupo != "F2" && leidas.grupo != "F3") return false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return false;  // an option this run does not know
    } else {
      sueltos.push_back(arg);
    }
  }
  if (!pdf || sueltos.size() != 1 || s.empty()) return false;
  *ini = i;
  *salida = s;
  *titular_utf8 = sueltos.front();
  if (opciones != nullptr) *opciones = leidas;
  return true;
}

bool PideLotePdf(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--") return false;
    if (arg == "--pdf") return true;
    if (arg == "--ini") ++a;  // its value is a file name, whatever it reads
  }
  return false;
}
