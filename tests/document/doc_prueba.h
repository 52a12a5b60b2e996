#pragma once
// The document tests' fixture: an installation in a temporary directory, a CDoc created on it as
// the program creates it at start-up, and a view that records every hint.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "document/doc.h"
#include "instalacion_prueba.h"

class CVistaPrueba : public CVista {
 public:
  void Actualizar(int aviso, const void* objeto) override {
    avisos.push_back(aviso);
    if (aviso == AVISO_TITULAR_CREADO || aviso == AVISO_TITULAR_CARGADO ||
        aviso == AVISO_TITULAR_BORRADO || aviso == AVISO_SELECCIONAR_TITULAR)
      nombres.push_back(static_cast<const CCartera*>(objeto)->nombre);
    if (aviso == AVISO_BUSCAR_OPERACION)
      nombres.push_back(*static_cast<const std::string*>(objeto));
    if (aviso == AVISO_VALORES_RECALCULADOS) {
      if (objeto)
        cambiados.emplace_back(*static_cast<const CValoresCambiados*>(objeto));
      else
        cambiados.emplace_back(std::nullopt);
    }
  }
  std::vector<int> avisos;
  // What each hint -8 said the run changed; nullopt when it said nothing.
  std::vector<std::optional<CValoresCambiados>> cambiados;
  std::vector<std::string> nombres;
};

class DocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(doc.NuevoDocumento());
    doc.CargarTitulares(true);
    doc.AnadirVista(&vista);
  }

  // A new holder named nombre, made current with its portfolio lock.
  void CrearTitular(const std::string& nombre, bool abrir = true) {
    const std::string creado = doc.NuevoTitular();
    ASSERT_TRUE(doc.RenombrarTitular(creado, nombre));
    if (abrir) {
      ASSERT_TRUE(doc.AbrirTitular(nombre));
      doc.SeleccionarTitular(nombre);
    }
  }

  // A typed operation: date as DDMMYYYY.
  static COperacion Teclear(const std::string& descrip, const std::string& operac,
                            const std::string& ddmmaaaa, double titulos, double importe) {
    COperacion op;
    op.descrip = descrip;
    op.operac = operac;
    op.fecha = ddmmaaaa.size() == 8
                   ? ddmmaaaa.substr(4, 4) + ddmmaaaa.substr(2, 2) + ddmmaaaa.substr(0, 2)
                   : ddmmaaaa;
    op.ntitul_1 = titulos;
    op.importe = importe;
    return op;
  }

  void Guardar(COperacion op) { ASSERT_EQ(doc.GuardarOperacion(op, doc.NumeroOperaciones()), 1); }

  CInstalacionPrueba inst;
  CDoc doc{inst.Entorno()};
  CVistaPrueba vista;
};
