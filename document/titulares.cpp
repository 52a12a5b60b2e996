// Holders and portfolios: the holder list read from CARTERAS, the current holder, creating,
// renaming and deleting holders, and the portfolio lock (the engine's record lock on the
// holder's CARTERAS row) that keeps two users off the same holder.

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "document/doc.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"
#include "store/recursos.h"
#include "store/textos.h"

namespace {

void Mensaje(CEntorno& entorno, const char* clave, const std::string& extra = "") {
  CDlgMensaje dlg(entorno);
  dlg.Mostrar(clave, ICONO_INFORMACION, extra);
}

// The key of the TITULAR tag: the name left-aligned and blank-padded, or cut, to the field.
std::string ClaveNombre(const std::string& nombre, int ancho) {
  std::string clave = nombre.substr(0, static_cast<size_t>(ancho));
  clave.resize(static_cast<size_t>(ancho), ' ');
  return clave;
}

}  // namespace

void CDoc::CargarTitulares(bool silencioso) {
  titulares.Vaciar();
  if (!tablaCarteras.Primero("ID") || tablaCarteras.FinFichero()) return;
  anchoCartera = tablaCarteras.LongitudCampo("cartera");
  anchoIdTitular = tablaCarteras.LongitudCampo("idtitular");
  do {
    std::string nombre;
    std::string id;
    tablaCarteras.LeerTexto("cartera", &nombre);
    tablaCarteras.LeerTexto("idtitular", &id);
    nombre = SinBlancosFinales(nombre);
    CCartera& cartera = titulares.Poner(nombre, CCartera(id, nombre, tablaCarteras.NumRegistro()));
    if (!silencioso) ActualizarVistas(AVISO_TITULAR_CARGADO, &cartera);
  } while (tablaCarteras.Siguiente(""));
}

void CDoc::ActualizarTitulares() {
  CargarTitulares(true);
  ActualizarVistas(AVISO_TITULARES_RECARGADOS, &titulares);
}

void CDoc::SeleccionarTitular(const std::string& nombre) {
  if (const CCartera* cartera = titulares.Buscar(nombre)) {
    titularActual = nombre;
    titulo = nombre;
    LeerOperacionesTitular(cartera->id);
    ActualizarVistas(AVISO_OPERACIONES_CARGADAS);
    return;
  }
  titularActual.clear();
  titulo = tituloSinTitular;
  if (nombre.empty()) {
    LeerOperacionesTitular("");
    // The results files are the last valuation's, of a holder no longer current: with none
    // current there are no results to show (F9 goes grey with them).
    entorno.Configuracion().BorrarResultados();
    ActualizarVistas(AVISO_SIN_TITULAR);
  }
}

bool CDoc::AbrirTitular(const std::string& nombre) {
  const CCartera* cartera = titulares.Buscar(nombre);
  if (cartera == nullptr) return false;
  if (!IrAlTitular(*cartera)) return false;
  const int32_t registro = tablaCarteras.NumRegistro();
  if (tablaCarteras.RegistroBloqueado("", 0, "")) return false;
  if (!tablaCarteras.BloquearRegistro()) return false;
  registroBloqueado = registro;
  // An import cut off by a crash left rows that were never the holder's: they go before anyone
  // reads the holder's operations.
  const int64_t descartadas = RecuperarImportacion(*cartera);
  if (descartadas > 0) Mensaje(entorno, "KD00012", std::to_string(descartadas));
  return true;
}

bool CDoc::CerrarTitular(const std::string& nombre) {
  if (registroBloqueado == -1) return true;
  const CCartera* cartera = titulares.Buscar(nombre);
  if (cartera != nullptr && IrAlTitular(*cartera)) {
    if (tablaCarteras.NumRegistro() != registroBloqueado) return false;
    tablaCarteras.DesbloquearRegistro();
    registroBloqueado = -1;
    return true;
  }
  Mensaje(entorno, "KD00002");
  return false;
}

bool CDoc::TitularBloqueado(const std::string& nombre) {
  const CCartera* cartera = titulares.Buscar(nombre);
  if (cartera == nullptr) return false;
  return tablaCarteras.RegistroBloqueado(cartera->id, 0, "ID");
}

bool CDoc::ExisteTitular(const std::string& nombre) {
  if (titulares.Buscar(nombre) != nullptr) return true;
  if (tablaCarteras.Buscar(ClaveNombre(nombre, anchoCartera), 0, "TITULAR", 0)) {
    // Another copy created it: the list catches up.
    ActualizarTitulares();
    return true;
  }
  return false;
}

std::string CDoc::SellarHora() {
  const auto ahora = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ahora.time_since_epoch());
  const std::time_t segundos = static_cast<std::time_t>(ms.count() / 1000);
  std::tm utc{};
  gmtime_r(&segundos, &utc);
  char texto[32];
  std::snprintf(texto, sizeof texto, "%4.4u%2.2u%2.2u%2.2u%2.2u%2.2u%5.5u",
                static_cast<unsigned>(utc.tm_year + 1900), static_cast<unsigned>(utc.tm_mon + 1),
                static_cast<unsigned>(utc.tm_mday), static_cast<unsigned>(utc.tm_hour),
                static_cast<unsigned>(utc.tm_min), static_cast<unsigned>(utc.tm_sec),
                static_cast<unsigned>(ms.count() % 1000));
  std::string hora = texto;
  // Two holders created within one millisecond (a script does it) must not share an
  // identifier: take the next number after the last one given, and after any the tables
  // already hold.
  for (;;) {
    if (!ultimaHora.empty() && hora <= ultimaHora) {
      uint64_t siguiente = std::strtoull(ultimaHora.c_str(), nullptr, 10) + 1;
      std::snprintf(texto, sizeof texto, "%019" PRIu64, siguiente);
      hora = texto;
    }
    if (!tablaCarteras.Buscar(hora, 0, "ID", 0)) break;
    ultimaHora = hora;
  }
  ultimaHora = hora;
  return hora;
}

bool CDoc::IdentificadorRepetido(const CCartera& cartera) {
  if (!tablaCarteras.Buscar(cartera.id, 0, "ID", 0)) return false;
  do {
    std::string id;
    if (!tablaCarteras.LeerTexto("idtitular", &id) || id != cartera.id) return false;
    if (tablaCarteras.NumRegistro() != cartera.registro) return true;
  } while (tablaCarteras.Siguiente(""));
  return false;
}

bool CDoc::IrAlTitular(const CCartera& cartera) {
  if (cartera.registro > 0 && tablaCarteras.IrARegistro(cartera.registro) &&
      tablaCarteras.NumRegistro() == cartera.registro && !tablaCarteras.RegistroBorrado()) {
    std::string id;
    if (tablaCarteras.LeerTexto("idtitular", &id) && id == cartera.id) return true;
  }
  return tablaCarteras.Buscar(cartera.id, 0, "ID", 0) != 0;
}

bool CDoc::EscribirTitular(CCartera& cartera, bool anadir) {
  if (static_cast<int>(cartera.nombre.size()) > anchoCartera) {
    // A cut name would no longer match the holder list.
    Mensaje(entorno, "KD00009", std::to_string(anchoCartera));
    return false;
  }
  // The identifier and the name reach the record as one change, with the record itself when it
  // is new: no other copy, and no restart after a crash, ever finds a holder without a name,
  // and a store that fails leaves no record behind.
  const std::vector<CValorCampo> campos = {{"idtitular", cartera.id.c_str(), TIPO_TEXTO},
                                           {"cartera", cartera.nombre.c_str(), TIPO_TEXTO}};
  if (anadir) {
    if (!tablaCarteras.AnadirRegistroCon(campos)) return false;
    cartera.registro = tablaCarteras.NumRegistro();
    return true;
  }
  return IrAlTitular(cartera) && tablaCarteras.EscribirCampos(campos);
}

void CDoc::RecuperarBloqueo() {
  if (registroBloqueado == -1) return;
  const int32_t registro = registroBloqueado;
  // Until it is held again the document holds no lock, whatever happens below.
  registroBloqueado = -1;
  if (!tablaCarteras.IrARegistro(registro) || tablaCarteras.NumRegistro() != registro) return;
  if (tablaCarteras.BloquearRegistro()) registroBloqueado = registro;
}

std::string CDoc::NuevoTitular() {
  ActualizarTitulares();
  // Without its tags CARTERAS hides the names it holds (the load has said WIN052 for ID, the
  // order set here says it for TITULAR): a new holder could take an existing holder's name.
  if (!tablaCarteras.TieneEtiqueta("ID") || !tablaCarteras.TieneEtiqueta("TITULAR")) {
    if (tablaCarteras.TieneEtiqueta("ID")) {
      tablaCarteras.FijarOrden("TITULAR");
      tablaCarteras.FijarOrden("ID");
    }
    return std::string();
  }
  const std::string plantilla = entorno.Cadena(61447);
  for (long n = 1;; ++n) {
    const std::string nombre = RellenarTexto(plantilla, {n});
    if (titulares.Buscar(nombre) != nullptr) continue;
    if (tablaCarteras.Buscar(ClaveNombre(nombre, anchoCartera), 0, "TITULAR", 0)) continue;
    CCartera cartera(SellarHora(), nombre, -1);
    if (EscribirTitular(cartera, true)) {
      // Another copy may have stamped a holder in the same millisecond, before either record was
      // there for SellarHora to see. Whoever finds the other's record after writing its own moves
      // on to a new identifier: two holders sharing one would share their operations.
      for (int vuelta = 0; vuelta < 100 && IdentificadorRepetido(cartera); ++vuelta) {
        cartera.id = SellarHora();
        if (!tablaCarteras.IrARegistro(cartera.registro) ||
            !tablaCarteras.EscribirTexto("idtitular", cartera.id))
          break;
      }
      CCartera& nueva = titulares.Poner(nombre, cartera);
      ActualizarVistas(AVISO_TITULAR_CREADO, &nueva);
    }
    return nombre;
  }
}

bool CDoc::RenombrarTitular(const std::string& viejo, const std::string& nuevo) {
  const CCartera* cartera = titulares.Buscar(viejo);
  if (cartera == nullptr) return false;
  CCartera copia = *cartera;
  copia.nombre = nuevo;
  const bool escrito = EscribirTitular(copia, false);
  if (escrito) {
    titulares.Quitar(viejo);
    titulares.Poner(nuevo, copia);
    SeleccionarTitular(nuevo);
  }
  return escrito;
}

void CDoc::BorrarTitular(const std::string& nombre) {
  const CCartera* encontrada = titulares.Buscar(nombre);
  if (encontrada == nullptr) return;
  const CCartera cartera = *encontrada;
  // Another user working on this holder keeps it: nothing of it is deleted under them.
  if (TitularBloqueado(nombre)) {
    Mensaje(entorno, "KD00004");
    return;
  }

  // What a cut import left goes first, its mark too, which would outlive the holder.
  listaComoLeida = false;
  RecuperarImportacion(cartera);
  // The holder's own operations, read by its identifier: the document's list holds those of the
  // current holder only, which need not be this one.
  std::vector<COperacion> suyas;
  const int32_t orden = siguienteOrden;
  LeerOperacionesTitular(cartera.id, &suyas);
  siguienteOrden = orden;
  CTabla tabla(entorno);
  tabla.FijarBaseDatos(&baseDatos);
  if (!tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1)) return;
  // Without the tag the holder's operations were not found (the open has said so): deleting
  // the holder would leave them all live behind it.
  if (!tabla.TieneEtiqueta("PRIMERO")) return;
  // All or nothing: a holder whose operations stay behind would leave them live with nobody to
  // see them, and operations deleted under a holder that stays would be lost. What was deleted
  // before a failure is stored again (the table layer has said why it failed).
  std::vector<const COperacion*> borradas;
  bool todas = true;
  for (const COperacion& op : suyas) {
    if (!RegistroEsDe(tabla, op.registro, cartera.id)) continue;
    if (!tabla.BorrarRegistro(op.registro)) {
      todas = false;
      break;
    }
    borradas.push_back(&op);
  }
  auto Reponer = [&] {
    for (const COperacion* op : borradas) {
      COperacion copia = *op;
      const std::vector<CValorCampo> campos = {{"idtitular", copia.idtitular.c_str(), TIPO_TEXTO},
                                               {"descrip", copia.descrip.c_str(), TIPO_TEXTO},
                                               {"operac", copia.operac.c_str(), TIPO_TEXTO},
                                               {"fecha", copia.fecha.c_str(), TIPO_TEXTO},
                                               {"n_orden", &copia.n_orden, TIPO_ENTERO},
                                               {"ntitul_1", &copia.ntitul_1, TIPO_DOBLE},
                                               {"importe", &copia.importe, TIPO_DOBLE},
                                               {"ntitul_2", &copia.ntitul_2, TIPO_DOBLE},
                                               {"valor", &copia.valor, TIPO_DOBLE}};
      tabla.AnadirRegistroCon(campos);
    }
  };
  if (!todas) {
    Reponer();
    tabla.Cerrar();
    // The rows stored again have new record numbers.
    if (nombre == titularActual) {
      LeerOperacionesTitular(cartera.id);
      ActualizarVistas(AVISO_OPERACIONES_CARGADAS);
    }
    return;
  }

  CerrarTitular(nombre);
  // Delete only the holder's own row, found again by its identifier.
  const bool borrado = tablaCarteras.BorrarPorClave(cartera.id, 0, "ID");
  RecuperarBloqueo();
  if (!borrado) {
    Reponer();
    tabla.Cerrar();
    if (nombre == titularActual) {
      // The holder stays current: its lock is taken back, its list read again.
      if (registroBloqueado == -1) AbrirTitular(nombre);
      LeerOperacionesTitular(cartera.id);
      ActualizarVistas(AVISO_OPERACIONES_CARGADAS);
    }
    return;
  }
  tabla.Cerrar();
  if (nombre == titularActual) {
    operaciones.clear();
    listaComoLeida = false;
    titularActual.clear();
    titulo = tituloSinTitular;
  }
  titulares.Quitar(nombre);
  ActualizarVistas(AVISO_TITULAR_BORRADO, &cartera);
}
