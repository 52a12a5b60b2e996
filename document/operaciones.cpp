// The operations store: the current holder's operations in the order of the PRIMERO tag,
// loaded from OPERACIONES, stored one at a time (new or changed) and deleted. OPERACIONES is open
// only for the length of one load, store or delete; the portfolio lock keeps other users off the
// holder's rows meanwhile.

#include <cmath>
#include <cstdio>

#include "document/doc.h"
#include "store/mensaje.h"

namespace {

void Mensaje(const char* clave, const std::string& extra = "") {
  CDlgMensaje dlg;
  dlg.Mostrar(clave, ICONO_INFORMACION, extra);
}

std::string SinBlancosFinales(std::string t) {
  const size_t fin = t.find_last_not_of(' ');
  t.resize(fin == std::string::npos ? 0 : fin + 1);
  return t;
}

// The text an N field of that width and decimals would hold, or empty when it does not fit.
std::string TextoNumerico(double valor, int ancho, int decimales) {
  if (!std::isfinite(valor)) return "";
  char texto[64];
  const int n = std::snprintf(texto, sizeof texto, "%*.*f", ancho, decimales, valor);
  if (n < 0 || n > ancho) return "";
  return texto;
}

// The condition that keeps reading while the row is the holder's. The identifier comes from the
// table; it is quoted with a delimiter it does not contain, so it can never change the
// expression. Empty when no delimiter fits.
std::string CondicionTitular(const std::string& id) {
  for (char delimitador : {'\'', '"'}) {
    if (id.find(delimitador) == std::string::npos)
      return "idtitular = " + std::string(1, delimitador) + id + std::string(1, delimitador);
  }
  return "";
}

// The operation the current row of OPERACIONES holds.
COperacion FilaActual(CTabla& tabla) {
  COperacion op;
  tabla.LeerTexto("idtitular", &op.idtitular);
  tabla.LeerTexto("descrip", &op.descrip);
  tabla.LeerTexto("operac", &op.operac);
  tabla.LeerTexto("fecha", &op.fecha);
  tabla.LeerCampo("n_orden", &op.n_orden, TIPO_ENTERO, sizeof op.n_orden);
  tabla.LeerCampo("ntitul_1", &op.ntitul_1, TIPO_DOBLE, sizeof op.ntitul_1);
  tabla.LeerCampo("importe", &op.importe, TIPO_DOBLE, sizeof op.importe);
  tabla.LeerCampo("ntitul_2", &op.ntitul_2, TIPO_DOBLE, sizeof op.ntitul_2);
  tabla.LeerCampo("valor", &op.valor, TIPO_DOBLE, sizeof op.valor);
  op.registro = tabla.NumRegistro();
  op.consistente = 1;
  return op;
}

// Writes the nine fields of op into the current row, each even after one fails (a field that
// already holds its value costs nothing). Answers how many were written.
int EscribirCampos(CTabla& tabla, const COperacion& op) {
  int escritos = 0;
  escritos += tabla.EscribirTexto("idtitular", op.idtitular);
  escritos += tabla.EscribirTexto("descrip", op.descrip);
  escritos += tabla.EscribirTexto("operac", op.operac);
  escritos += tabla.EscribirTexto("fecha", op.fecha);
  escritos += tabla.EscribirCampo("n_orden", &op.n_orden, TIPO_ENTERO, 4);
  escritos += tabla.EscribirCampo("ntitul_1", &op.ntitul_1, TIPO_DOBLE, 8);
  escritos += tabla.EscribirCampo("importe", &op.importe, TIPO_DOBLE, 8);
  escritos += tabla.EscribirCampo("ntitul_2", &op.ntitul_2, TIPO_DOBLE, 8);
  escritos += tabla.EscribirCampo("valor", &op.valor, TIPO_DOBLE, 8);
  return escritos;
}

}  // namespace

void COperacion::Vaciar() {
  idtitular.clear();
  descrip.clear();
  operac.clear();
  fecha.clear();
  n_orden = 0;
  registro = -1;
  ntitul_1 = importe = ntitul_2 = valor = 0;
  consistente = 1;
}

bool COperacion::EsDistinta(const COperacion& o) const {
  return idtitular != o.idtitular || descrip != o.descrip || operac != o.operac ||
         fecha != o.fecha || n_orden != o.n_orden || ntitul_1 != o.ntitul_1 ||
         importe != o.importe || ntitul_2 != o.ntitul_2 || valor != o.valor ||
         registro != o.registro || consistente != o.consistente;
}

void CDoc::LeerOperacion(int i, COperacion& registro) const {
  if (i >= 0 && i < NumeroOperaciones()) registro = operaciones[static_cast<size_t>(i)];
}

void CDoc::LeerOperacionesTitular(const std::string& identificador,
                                  std::vector<COperacion>* destino) {
  std::vector<COperacion>& lista = destino != nullptr ? *destino : operaciones;
  if (identificador.empty()) {
    lista.clear();
    return;
  }
  CTabla tabla;
  tabla.FijarBaseDatos(&baseDatos);
  if (!tabla.Abrir(MODO_LECTURA, "PRIMERO", "operaciones", 1)) return;
  lista.clear();
  siguienteOrden = 0;
  anchoDescripcion = tabla.LongitudCampo("descrip");
  const std::string condicion = CondicionTitular(identificador);
  if (!condicion.empty() && tabla.Buscar(identificador, 1, "PRIMERO", 0)) {
    while (tabla.CumpleCondicion(condicion)) {
      LeerFilaOperacion(tabla, lista);
      if (!tabla.Siguiente("")) break;
    }
  }
  siguienteOrden = siguienteOrden + 1;
  tabla.Cerrar();
}

void CDoc::LeerFilaOperacion(CTabla& tabla, std::vector<COperacion>& destino) {
  COperacion op = FilaActual(tabla);
  if (op.n_orden > siguienteOrden) siguienteOrden = op.n_orden;
  destino.push_back(std::move(op));
}

bool CDoc::RegistroEsDe(CTabla& tabla, int32_t registro, const std::string& id) {
  if (registro <= 0 || !tabla.IrARegistro(registro)) return false;
  if (tabla.NumRegistro() != registro || tabla.RegistroBorrado()) return false;
  std::string suyo;
  return tabla.LeerTexto("idtitular", &suyo) && suyo == id;
}

bool CDoc::RegistroEs(CTabla& tabla, const COperacion& guardada) {
  if (!RegistroEsDe(tabla, guardada.registro, guardada.idtitular)) return false;
  // After a pack another operation of the same holder may sit at that number: the row must still
  // be the one that was loaded (its order number is unique among the holder's operations).
  std::string descrip, operac, fecha;
  int32_t n_orden = 0;
  return tabla.LeerTexto("descrip", &descrip) && tabla.LeerTexto("operac", &operac) &&
         tabla.LeerTexto("fecha", &fecha) &&
         tabla.LeerCampo("n_orden", &n_orden, TIPO_ENTERO, sizeof n_orden) &&
         descrip == guardada.descrip && operac == guardada.operac && fecha == guardada.fecha &&
         n_orden == guardada.n_orden;
}

bool CDoc::CabeOperacion(CTabla& tabla, const COperacion& op) {
  struct CTexto {
    const char* campo;
    const std::string* valor;
  };
  for (const CTexto& t : {CTexto{"idtitular", &op.idtitular}, CTexto{"descrip", &op.descrip},
                          CTexto{"operac", &op.operac}, CTexto{"fecha", &op.fecha}}) {
    if (static_cast<int>(SinBlancosFinales(*t.valor).size()) > tabla.LongitudCampo(t.campo)) {
      Mensaje("KD00010", std::string(t.campo) + " = " + SinBlancosFinales(*t.valor));
      return false;
    }
  }
  const std::string fecha = SinBlancosFinales(op.fecha);
  const bool fechaValida =
      fecha.empty() || (fecha.size() == 8 && fecha.find_first_not_of("0123456789") == std::string::npos);
  if (!fechaValida) {
    Mensaje("KD00010", "fecha = " + fecha);
    return false;
  }
  struct CNumero {
    const char* campo;
    double valor;
  };
  for (const CNumero& n :
       {CNumero{"n_orden", static_cast<double>(op.n_orden)}, CNumero{"ntitul_1", op.ntitul_1},
        CNumero{"importe", op.importe}, CNumero{"ntitul_2", op.ntitul_2},
        CNumero{"valor", op.valor}}) {
    const int ancho = tabla.LongitudCampo(n.campo);
    const int decimales = tabla.DecimalesCampo(n.campo);
    if (TextoNumerico(n.valor, ancho, decimales).empty()) {
      char texto[64];
      std::snprintf(texto, sizeof texto, "%.*f", decimales, n.valor);
      Mensaje("KD00010", std::string(n.campo) + " = " + texto);
      return false;
    }
  }
  return true;
}

int CDoc::EscribirOperacion(COperacion& registro, int i) {
  CTabla tabla;
  tabla.FijarBaseDatos(&baseDatos);
  if (!tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1)) return 0;
  const int escrito = EscribirEn(tabla, registro, i);
  tabla.Cerrar();
  ReleerSiHaceFalta();
  return escrito;
}

void CDoc::ReleerSiHaceFalta() {
  if (releerTitular.empty()) return;
  const std::string id = releerTitular;
  releerTitular.clear();
  // The rows were renumbered under us: what the list remembers is no longer where it was.
  const int32_t orden = siguienteOrden;
  LeerOperacionesTitular(id);
  if (siguienteOrden < orden) siguienteOrden = orden;
  ActualizarVistas(AVISO_OPERACIONES_CARGADAS);
}

int CDoc::ImportarOperaciones(std::vector<COperacion>& nuevas) {
  CTabla tabla;
  tabla.FijarBaseDatos(&baseDatos);
  if (!tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1)) return 0;
  // The rows are imported all or none: one that its fields cannot hold (a number too wide, an
  // order number past four digits) is found before the first row is stored.
  const CCartera* cartera = titulares.Buscar(titularActual);
  int32_t orden = siguienteOrden;
  for (const COperacion& op : nuevas) {
    COperacion propuesta = op;
    propuesta.idtitular = cartera != nullptr ? cartera->id : std::string();
    propuesta.n_orden = orden++;
    if (!CabeOperacion(tabla, propuesta)) return 0;
  }
  int guardadas = 0;
  for (COperacion& op : nuevas) {
    op.idtitular.clear();
    if (!EscribirEn(tabla, op, -1)) break;
    operaciones.push_back(op);
    ++guardadas;
  }
  tabla.Cerrar();
  Valorar();
  ActualizarVistas(AVISO_VALORES_RECALCULADOS);
  return guardadas;
}

int CDoc::EscribirEn(CTabla& tabla, COperacion& registro, int i) {
  const bool nueva = registro.idtitular.empty();
  COperacion propuesta = registro;
  std::string idTitular;
  if (nueva) {
    const CCartera* cartera = titulares.Buscar(titularActual);
    if (cartera == nullptr) return 0;
    idTitular = cartera->id;
    propuesta.idtitular = idTitular;
  } else {
    if (i < 0 || i >= NumeroOperaciones()) return 0;
    idTitular = operaciones[static_cast<size_t>(i)].idtitular;
  }
  propuesta.n_orden = siguienteOrden;
  // Nothing is written that the fields cannot hold: no asterisks, no cut numbers or names.
  if (!CabeOperacion(tabla, propuesta)) return 0;

  if (nueva) {
    if (!tabla.AnadirRegistro()) return 0;
    propuesta.registro = tabla.NumRegistro();
  } else {
    // The row is found again by its record number; if the tables were packed by another copy
    // meanwhile that number may be another holder's row, which must never be overwritten.
    if (!RegistroEs(tabla, operaciones[static_cast<size_t>(i)])) {
      Mensaje("KD00008");
      releerTitular = idTitular;
      return 0;
    }
  }
  ++siguienteOrden;
  COperacion anterior;
  if (!nueva) anterior = FilaActual(tabla);

  // Only all nine fields make a stored operation.
  const bool escrito = EscribirCampos(tabla, propuesta) == 9;
  // A new row left half-written would come back at the next load as an operation nobody typed.
  if (!escrito && nueva) tabla.BorrarRegistro(propuesta.registro);
  // A change written in part leaves a row that is neither the operation as the list still has
  // it nor as it was meant to be, and that no later store would recognise as the list's: the
  // row gets back what it held. When even that fails, the list is read again from the table.
  if (!escrito && !nueva && EscribirCampos(tabla, anterior) != 9) releerTitular = idTitular;
  if (!escrito) return 0;
  registro = propuesta;
  return 1;
}

int CDoc::GuardarOperacion(COperacion& registro, int i) {
  const int n = NumeroOperaciones();
  if (i == n) {
    if (!EscribirOperacion(registro, -1)) return 0;
    operaciones.push_back(registro);
  } else if (i >= 0 && i < n) {
    if (!EscribirOperacion(registro, i)) return 0;
    operaciones[static_cast<size_t>(i)] = registro;
  } else {
    return 0;
  }
  Valorar();
  ActualizarVistas(AVISO_VALORES_RECALCULADOS);
  return 1;
}

void CDoc::BorrarOperacion(int i) {
  if (i < 0 || i >= NumeroOperaciones()) return;
  CTabla tabla;
  tabla.FijarBaseDatos(&baseDatos);
  if (!tabla.Abrir(MODO_COMPARTIDO, "PRIMERO", "operaciones", 1)) return;
  const COperacion& op = operaciones[static_cast<size_t>(i)];
  if (!RegistroEs(tabla, op)) {
    tabla.Cerrar();
    Mensaje("KD00008");
    releerTitular = op.idtitular;
    ReleerSiHaceFalta();
    return;
  }
  // A row that could not be deleted stays in the list, so the list and the table still agree.
  const int borrado = tabla.BorrarRegistro(op.registro);
  tabla.Cerrar();
  if (!borrado) return;
  operaciones.erase(operaciones.begin() + i);
  ActualizarVistas(AVISO_OPERACION_QUITADA);
  Valorar();
  ActualizarVistas(AVISO_VALORES_RECALCULADOS);
}
