#pragma once
// The tests' and benchmarks' way to the document operations that no view or command calls, so
// that each is still checked on its own: a single store, the order numbers, reading a holder's
// rows into a list of one's own, the results files' rows and the holders' identifiers.

#include <string>
#include <vector>

#include "document/doc.h"

class CAccesoDoc {
 public:
  static int EscribirOperacion(CDoc& doc, COperacion& registro, int i) {
    return doc.EscribirOperacion(registro, i);
  }
  static int SiguienteOrden(const CDoc& doc) { return doc.SiguienteOrden(); }
  static void LeerOperacionesTitular(CDoc& doc, const std::string& identificador,
                                     std::vector<COperacion>* destino) {
    doc.LeerOperacionesTitular(identificador, destino);
  }
  static void AnotarResultado(CDoc& doc, const CResultado& fila) { doc.AnotarResultado(fila); }
  static bool GuardarResultados(CDoc& doc, int grupo) { return doc.GuardarResultados(grupo); }
  static std::string SellarHora(CDoc& doc) { return doc.SellarHora(); }
};
