// Reorganisation (remove deleted records, rebuild the tags) of CARTERAS and OPERACIONES, which
// needs exclusive use of each table, and the two find commands.

#include "document/disposiciones.h"
#include "document/doc.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"

namespace {

class CRelevoProgreso : public CProgresoEtiqueta {
 public:
  explicit CRelevoProgreso(CEntorno& entorno_) : entorno(entorno_) {}
  void Avanzar(int posicion) override { entorno.AvanzarProgreso(posicion); }

 private:
  CEntorno& entorno;
};

struct CEtiqueta {
  const char* nombre;
  const char* clave;
};

// Packs the table open in `tabla` and builds its tags, with the progress shown for `nombre`.
void Reconstruir(CEntorno& entorno, CTabla& tabla, const char* nombre,
                 std::initializer_list<CEtiqueta> etiquetas) {
  entorno.IniciarProgreso(nombre);
  CInformeEmpaquetado informe;
  bool hecho = tabla.Empaquetar(&informe) == 1;
  bool denegado = tabla.AccesoDenegado();
  CRelevoProgreso relevo(entorno);
  for (const CEtiqueta& etiqueta : etiquetas) {
    hecho = hecho &&
            tabla.CrearEtiqueta(etiqueta.nombre, etiqueta.clave, ".NOT.DELETED()", &relevo) == 1;
    denegado = denegado || tabla.AccesoDenegado();
  }
  tabla.Cerrar();
  if (!hecho) {
    CDlgMensaje dlg(entorno);
    if (denegado) {
      dlg.Mostrar("NOPERM ", ICONO_EXCLAMACION, tabla.Ruta());
    } else {
      dlg.Mostrar("WIN057 ", ICONO_EXCLAMACION, nombre);
    }
  }
  entorno.TerminarProgreso();
  // What a damaged table had past its count, or claimed and did not hold, is said.
  if (informe.recuperados > 0) {
    CDlgMensaje dlg(entorno);
    dlg.MostrarCon("NORECU ", ICONO_INFORMACION, {nombre, static_cast<long>(informe.recuperados)});
  }
  if (informe.perdidos > 0) {
    CDlgMensaje dlg(entorno);
    dlg.MostrarCon("NOPERD ", ICONO_INFORMACION, {nombre, static_cast<long>(informe.perdidos)});
  }
}

}  // namespace

void CDoc::ReorganizarDatos() {
  // A pack renumbers the rows: the next valuation reads them afresh.
  listaComoLeida = false;
  CBaseDatos base(entorno);
  base.Configurar(entorno.Configuracion().DirectorioRed(), 0, 1, "");
  FijarDisposiciones(base);

  // Opened for repair: a table whose count disagrees with its file is packed too, keeping every
  // complete record. A table that does not open says why itself; "NOABRO " is only for one that
  // another copy holds.
  tablaCarteras.Cerrar();
  tablaCarteras.FijarBaseDatos(&base);
  if (tablaCarteras.Abrir(MODO_REPARACION, "", "CARTERAS", 1)) {
    Reconstruir(entorno, tablaCarteras, "CARTERAS", {{"ID", "idtitular"}, {"TITULAR", "cartera"}});
  } else if (tablaCarteras.AperturaBloqueada()) {
    CDlgMensaje dlg(entorno);
    dlg.Mostrar("NOABRO ", ICONO_INFORMACION, "CARTERAS");
  }
  tablaCarteras.FijarBaseDatos(&baseDatos);
  tablaCarteras.Abrir(MODO_COMPARTIDO, "ID", "CARTERAS", 1);

  CTabla operacionesTabla(entorno);
  operacionesTabla.FijarBaseDatos(&base);
  if (operacionesTabla.Abrir(MODO_REPARACION, "", "OPERACIONES", 1)) {
    Reconstruir(entorno, operacionesTabla, "OPERACIONES",
                {{"PRIMERO", "idtitular+descrip+DTOS(fecha)+STR(n_orden,4)+operac"}});
  } else if (operacionesTabla.AperturaBloqueada()) {
    CDlgMensaje dlg(entorno);
    dlg.Mostrar("NOABRO ", ICONO_INFORMACION, "OPERACIONES");
  }

  ActualizarTitulares();
}

void CDoc::IrATitular() {
  if (entorno.Configuracion().RedEsRemota()) ActualizarTitulares();
  std::string nombre;
  if (!entorno.ElegirTitular(&nombre)) return;
  if (const CCartera* cartera = titulares.Buscar(nombre)) {
    const CCartera copia = *cartera;
    ActualizarVistas(AVISO_SELECCIONAR_TITULAR, &copia);
    return;
  }
  CDlgMensaje dlg(entorno);
  dlg.Mostrar("KD00002", ICONO_INFORMACION, "");
}

void CDoc::IrAOperacion() {
  std::string clave;
  if (!entorno.ElegirOperacion(&clave)) return;
  ActualizarVistas(AVISO_BUSCAR_OPERACION, &clave);
}
