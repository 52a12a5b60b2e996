// Reorganisation (remove deleted records, rebuild the tags) of CARTERAS and OPERACIONES, which
// needs exclusive use of each table, and the two find commands.

#include "document/doc.h"
#include "document/disposiciones.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"
#include "xbase/engine.h"

namespace {

class CRelevoProgreso : public xbase::ProgressSink {
 public:
  explicit CRelevoProgreso(CEntorno& entorno_) : entorno(entorno_) {}
  void Progress(int percent) override { entorno.AvanzarProgreso(percent); }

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
  xbase::Engine& motor = xbase::Engine::Instance();
  tabla.Seleccionar();
  bool hecho = motor.Pack();
  const xbase::PackReport informe = motor.LastPack();
  xbase::Failure fallo = hecho ? xbase::Failure::kNone : motor.LastFailure();
  CRelevoProgreso relevo(entorno);
  motor.SetProgressSink(&relevo);
  for (const CEtiqueta& etiqueta : etiquetas) {
    hecho = hecho && motor.CreateTag("", etiqueta.nombre, etiqueta.clave, 1, false, ".NOT.DELETED()");
    if (!hecho && fallo == xbase::Failure::kNone) fallo = motor.LastFailure();
  }
  motor.SetProgressSink(nullptr);
  tabla.Cerrar();
  if (!hecho) {
    CDlgMensaje dlg;
    if (fallo == xbase::Failure::kDenied) {
      dlg.Mostrar("NOPERM ", ICONO_EXCLAMACION, tabla.Ruta());
    } else {
      dlg.Mostrar("WIN057 ", ICONO_EXCLAMACION, nombre);
    }
  }
  entorno.TerminarProgreso();
  // What a damaged table had past its count, or claimed and did not hold, is said.
  if (informe.recovered > 0) {
    CDlgMensaje dlg;
    dlg.MostrarCon("NORECU ", ICONO_INFORMACION, {nombre, static_cast<long>(informe.recovered)});
  }
  if (informe.missing > 0) {
    CDlgMensaje dlg;
    dlg.MostrarCon("NOPERD ", ICONO_INFORMACION, {nombre, static_cast<long>(informe.missing)});
  }
}

}  // namespace

void CDoc::ReorganizarDatos() {
  CBaseDatos base;
  base.Configurar(entorno.Configuracion().DirectorioRed(), 0, 1, "");
  FijarDisposiciones(base);

  // Opened for repair: a table whose count disagrees with its file is packed too, keeping every
  // complete record. A table that does not open says why itself; "NOABRO " is only for one that
  // another copy holds.
  tablaCarteras.Cerrar();
  tablaCarteras.FijarBaseDatos(&base);
  if (tablaCarteras.Abrir(MODO_REPARACION, "", "CARTERAS", 1)) {
    Reconstruir(entorno, tablaCarteras, "CARTERAS",
                {{"ID", "idtitular"}, {"TITULAR", "cartera"}});
  } else if (tablaCarteras.AperturaBloqueada()) {
    CDlgMensaje dlg;
    dlg.Mostrar("NOABRO ", ICONO_INFORMACION, "CARTERAS");
  }
  tablaCarteras.FijarBaseDatos(&baseDatos);
  tablaCarteras.Abrir(MODO_COMPARTIDO, "ID", "CARTERAS", 1);

  CTabla operacionesTabla;
  operacionesTabla.FijarBaseDatos(&base);
  if (operacionesTabla.Abrir(MODO_REPARACION, "", "OPERACIONES", 1)) {
    Reconstruir(entorno, operacionesTabla, "OPERACIONES",
                {{"PRIMERO", "idtitular+descrip+DTOS(fecha)+STR(n_orden,4)+operac"}});
  } else if (operacionesTabla.AperturaBloqueada()) {
    CDlgMensaje dlg;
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
  CDlgMensaje dlg;
  dlg.Mostrar("KD00002", ICONO_INFORMACION, "");
}

void CDoc::IrAOperacion() {
  std::string clave;
  if (!entorno.ElegirOperacion(&clave)) return;
  ActualizarVistas(AVISO_BUSCAR_OPERACION, &clave);
}
