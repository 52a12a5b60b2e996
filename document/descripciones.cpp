// The document's part of quick-fill: the descriptions of the current holder and of all holders,
// kept for the completion and the typo hint (completar.h does the matching).

#include "document/doc.h"
#include "store/textos.h"

const CIndiceDescripciones& CDoc::DescripcionesPropias() {
  if (!propiasAlDia) {
    std::vector<std::string> textos;
    textos.reserve(operaciones.size());
    for (const COperacion& op : operaciones) textos.push_back(op.descrip);
    descripcionesPropias.Vaciar();
    descripcionesPropias.AnadirVarias(textos);
    propiasAlDia = true;
  }
  return descripcionesPropias;
}

void CDoc::LeerTodasLasDescripciones() {
  if (todasLeidas) return;
  todasLeidas = true;
  std::vector<std::string> textos;
  for (const COperacion& op : operaciones) textos.push_back(op.descrip);
  CTabla tabla(entorno);
  tabla.FijarBaseDatos(&baseDatos);
  // Without the table (no installation yet, or a failure the open reported) only the current
  // holder's descriptions complete.
  if (tabla.Abrir(MODO_LECTURA, "", "operaciones", 1)) {
    if (tabla.Primero("") && !tabla.FinFichero()) {
      do {
        if (tabla.RegistroBorrado()) continue;
        std::string descripcion;
        if (tabla.LeerTexto("descrip", &descripcion)) textos.push_back(std::move(descripcion));
      } while (tabla.Siguiente(""));
    }
    tabla.Cerrar();
  }
  descripcionesTodas.AnadirVarias(textos);
}

void CDoc::AnotarDescripciones(int aviso, const void* objeto) {
  switch (aviso) {
    case AVISO_OPERACIONES_CARGADAS:
    case AVISO_SIN_TITULAR:
    case AVISO_OPERACION_QUITADA:
    case AVISO_VALORES_RECALCULADOS:
      break;
    default:
      return;
  }
  propiasAlDia = false;
  if (!todasLeidas) return;
  // What this document stored joins the descriptions of all holders: the one row stored, or
  // after an import or a reload every description of the holder.
  const auto* cambios = static_cast<const CValoresCambiados*>(objeto);
  if (aviso == AVISO_VALORES_RECALCULADOS && cambios && !cambios->todas && cambios->guardada >= 0 &&
      cambios->guardada < NumeroOperaciones()) {
    descripcionesTodas.Anadir(operaciones[static_cast<size_t>(cambios->guardada)].descrip);
    return;
  }
  for (const COperacion& op : operaciones) descripcionesTodas.Anadir(op.descrip);
}

std::vector<std::string> CDoc::CompletarDescripcion(const std::string& tecleado, size_t maximo) {
  LeerTodasLasDescripciones();
  return Completaciones(tecleado, DescripcionesPropias(), descripcionesTodas, maximo);
}

std::string CDoc::DescripcionParecida(const std::string& descripcion) {
  return ::DescripcionParecida(descripcion, DescripcionesPropias());
}
