#include "document/doc.h"

#include <algorithm>
#include <set>
#include <string>

#include "document/disposiciones.h"
#include "document/valoracion.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"

CDoc::CDoc(CEntorno& entorno_) : entorno(entorno_), baseDatos(entorno_), tablaCarteras(entorno_) {
  baseDatos.Configurar(entorno.Configuracion().DirectorioRed(), 0, 1, "");
  FijarDisposiciones(baseDatos);
}

CDoc::~CDoc() {
  if (tablaCarteras.EstaAbierta() && registroBloqueado != -1) CerrarTitular(titularActual);
  tablaCarteras.Cerrar();
}

namespace {

// Where the locks that keep two copies apart stay on this machine, two machines sharing the
// directory would both hold "exclusive" locks and overwrite each other's changes. The user is
// told once per directory and process, before the first table is opened (even when the opening
// then fails: the warning explains what may have happened).
void AvisarSiLosBloqueosNoSalen(CEntorno& entorno) {
  CConfiguracion& configuracion = entorno.Configuracion();
  const std::string directorio = configuracion.DirectorioRed();
  static std::set<std::string> avisados;  // interface thread only, as the document
  if (directorio.empty() || avisados.count(directorio) != 0) return;
  if (!configuracion.BloqueosNoLleganAOtrosEquipos()) return;
  avisados.insert(directorio);
  CDlgMensaje dlg(entorno);
  dlg.Mostrar("NOALCA ", ICONO_EXCLAMACION, " " + directorio);
}

}  // namespace

bool CDoc::NuevoDocumento() {
  AvisarSiLosBloqueosNoSalen(entorno);
  tablaCarteras.FijarBaseDatos(&baseDatos);
  tituloSinTitular = entorno.Cadena(126);
  titulo = tituloSinTitular;
  return tablaCarteras.Abrir(MODO_COMPARTIDO, "ID", "carteras", 1) == 1;
}

void CDoc::CerrarDocumento() {
  if (registroBloqueado != -1 && tablaCarteras.IrARegistro(registroBloqueado))
    tablaCarteras.EscribirTexto("bloqueo", "");
}

void CDoc::AnadirVista(CVista* vista) {
  if (std::find(vistas.begin(), vistas.end(), vista) == vistas.end()) vistas.push_back(vista);
}

void CDoc::QuitarVista(CVista* vista) {
  vistas.erase(std::remove(vistas.begin(), vistas.end(), vista), vistas.end());
}

void CDoc::ActualizarVistas(int aviso, const void* objeto) {
  AnotarDescripciones(aviso, objeto);
  // A view may register or leave while it is told; walk a copy.
  const std::vector<CVista*> copia = vistas;
  for (CVista* vista : copia) vista->Actualizar(aviso, objeto);
}

void CDoc::CambioDeIdioma() {
  tituloSinTitular = entorno.Cadena(126);
  SeleccionarTitular(titularActual);
  ActualizarVistas(AVISO_CAMBIO_IDIOMA);
}
