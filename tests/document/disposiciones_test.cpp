// The layouts of CARTERAS and OPERACIONES: a table whose fields differ from them in name, type,
// width or decimals is refused where the document opens it, with the field named, and nothing is
// read from it or written into it.

#include "document/disposiciones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc_prueba.h"
#include "store/codificacion.h"

namespace {

constexpr size_t kDescriptor = 32;  // where the first field descriptor starts
// Offsets inside one 32-byte descriptor, to be added to where that descriptor starts. The field
// name comes before them, from offset 0.
constexpr size_t kTipo = 11, kAncho = 16, kDecimales = 17;

using Disposiciones = DocTest;

struct CCambio {
  std::string nombre;
  size_t campo;  // 0-based position in the layout
  // Also 0 for the renamed field, where valor replaces the first letter of the name.
  size_t donde;  // kTipo, kAncho or kDecimales
  // The raw byte put in the file: a letter for a type, but a binary count for a width or decimals,
  // so width 29 is the byte 29 and not the text "29".
  char valor;
  std::string clave;  // the message, empty when the table is still accepted
  // The field as the changed table has it and as the layout wants it, written as the message
  // writes them, such as N(12,2) or C(30). Both stay empty for a rename, which skips that check.
  std::string tiene, debe;
};

// One change per field and kind: another type, a narrower width, other decimals; and the
// changes that the layout allows.
std::vector<CCambio> Cambios(const CDisposicion& d) {
  std::vector<CCambio> cambios;
  for (size_t i = 0; i < d.campos.size(); ++i) {
    const CCampoEsperado& c = d.campos[i];
    // A layout field can accept several types; the first is the one the message is expected to
    // name.
    const char tipo = c.tipos[0];
    const auto describe = [](char t, int ancho, int decimales) {
      std::string s = std::string(1, t) + "(" + std::to_string(ancho);
      if ((t == 'N' || t == 'F') && decimales > 0) s += "," + std::to_string(decimales);
      return s + ")";
    };
    const std::string debe = describe(tipo, c.ancho, c.decimales);
    // The replacement has to be a type the field does not accept, or the table would open. That is
    // why a numeric field becomes C and not I, which n_orden takes.
    const char otro = tipo == 'C' ? 'N' : 'C';
    cambios.push_back({c.nombre + " of type " + otro, i, kTipo, otro, "NOESTR ",
                       describe(otro, c.ancho, otro == 'N' ? c.decimales : 0), debe});
    // A width of 1 would drop to 0, so such fields get no narrower case.
    if (tipo != 'D' && c.ancho > 1) {
      cambios.push_back({c.nombre + " narrower", i, kAncho, static_cast<char>(c.ancho - 1),
                         "NOESTR ", describe(tipo, c.ancho - 1, c.decimales), debe});
    }
    if (tipo == 'N') {
      // Gives a different count whatever the layout says: 2 decimals become 0, and 0 become 1.
      const int decimales = c.decimales > 0 ? 0 : 1;
      cambios.push_back({c.nombre + " with other decimals", i, kDecimales,
                         static_cast<char>(decimales), "NOESTR ",
                         describe(tipo, c.ancho, decimales), debe});
    }
  }
  cambios.push_back({"a field renamed", d.campos.size() - 1, 0, 'X', "NOCAMP ", "", ""});
  return cambios;
}

// Takes the bytes by value, so the caller's good image is untouched, and changes one byte, so the
// file keeps its length.
std::string Cambiado(std::string bytes, const CCambio& c) {
  const size_t descriptor = kDescriptor + 32 * c.campo;
  if (c.donde == 0) {
    bytes[descriptor] = c.valor;  // the first letter of the name
  } else {
    bytes[descriptor + c.donde] = c.valor;
  }
  return bytes;
}

TEST_F(Disposiciones, UnaOperacionesDeOtraDisposicionSeRechazaNombrandoElCampo) {
  CrearTitular("ANA");
  Guardar(Teclear("TELEFONICA", "ADQ", "01011998", 10, 1000));
  ASSERT_TRUE(doc.CerrarTitular("ANA"));
  doc.SeleccionarTitular("");
  const std::string ruta = inst.Datos() + "OPERACIONES.DBF";
  // Each pass starts again from this image, so a table carries one change at a time.
  const std::string buena = LeerFichero(ruta);
  for (const CCambio& c : Cambios(DisposicionOperaciones())) {
    SCOPED_TRACE(c.nombre);
    const std::string bytes = Cambiado(buena, c);
    ASSERT_TRUE(EscribirFichero(ruta, bytes));
    // Messages left from the previous pass would otherwise be taken for this one's, since the
    // checks below read mensajes[0].
    inst.Entorno().Olvidar();
    // The holder still opens; the refusal shows in the message and in the operation count, which
    // is 0 although the image holds one row.
    ASSERT_TRUE(doc.AbrirTitular("ANA"));
    doc.SeleccionarTitular("ANA");
    EXPECT_EQ(doc.NumeroOperaciones(), 0) << "nothing read from it";
    COperacion op = Teclear("REPSOL", "ADQ", "02011998", 5, 500);
    // Called directly because Guardar of the fixture asserts a result of 1, and here the save must
    // be refused with 0.
    EXPECT_EQ(doc.GuardarOperacion(op, doc.NumeroOperaciones()), 0);
    ASSERT_FALSE(inst.Entorno().mensajes.empty());
    EXPECT_EQ(inst.Entorno().mensajes[0].clave, c.clave);
    const std::string& texto = inst.Entorno().mensajes[0].texto;
    EXPECT_NE(texto.find(ruta), std::string::npos) << texto;
    // The name comes from the layout, so for a renamed field the message must give the expected
    // name, not the one found in the table.
    const std::string campo = DisposicionOperaciones().campos[c.campo].nombre;
    EXPECT_NE(texto.find("campo " + campo), std::string::npos) << texto;
    if (!c.tiene.empty()) {
      EXPECT_NE(texto.find(" es " + c.tiene + " y debe ser " + c.debe + "."), std::string::npos)
          << texto;
    }
    EXPECT_EQ(LeerFichero(ruta), bytes) << "nothing written into it";
    ASSERT_TRUE(doc.CerrarTitular("ANA"));
    doc.SeleccionarTitular("");
  }
  // n_orden may be an integer field.
  ASSERT_TRUE(EscribirFichero(ruta, buena));
  inst.Entorno().Olvidar();
  // With the good bytes back, the row reads again without messages, which shows that the changed
  // byte alone caused the refusals.
  ASSERT_TRUE(doc.AbrirTitular("ANA"));
  doc.SeleccionarTitular("ANA");
  EXPECT_EQ(doc.NumeroOperaciones(), 1);
  EXPECT_TRUE(inst.Entorno().mensajes.empty())
      << ::testing::PrintToString(inst.Entorno().Claves())
      << (inst.Entorno().mensajes.empty() ? "" : inst.Entorno().mensajes[0].texto);
}

TEST(DisposicionCarteras, UnaCarterasDeOtraDisposicionNoDejaCrearElDocumento) {
  for (const CCambio& c : Cambios(DisposicionCarteras())) {
    SCOPED_TRACE(c.nombre);
    // A fresh installation for each change, altered before CDoc is built on it, because
    // NuevoDocumento is the call that must meet the bad table.
    CInstalacionPrueba inst;
    const std::string ruta = inst.Datos() + "CARTERAS.DBF";
    const std::string bytes = Cambiado(LeerFichero(ruta), c);
    ASSERT_TRUE(EscribirFichero(ruta, bytes));
    CDoc doc(inst.Entorno());
    EXPECT_FALSE(doc.NuevoDocumento());
    EXPECT_EQ(inst.Entorno().Claves(), std::vector<std::string>{c.clave});
    EXPECT_EQ(LeerFichero(ruta), bytes);
  }
}

TEST(DisposicionOperaciones, UnNOrdenEnteroSeAcepta) {
  CInstalacionPrueba inst;
  const std::string ruta = inst.Datos() + "OPERACIONES.DBF";
  std::string bytes = LeerFichero(ruta);
  // Field 4 starts at 32 + 32 * 4 = 160, so its type is byte 171. The width byte must stay as it
  // is, since a narrower field is refused.
  bytes[kDescriptor + 32 * 4 + kTipo] = 'I';  // n_orden, 4 bytes wide either way
  ASSERT_TRUE(EscribirFichero(ruta, bytes));
  CDoc doc(inst.Entorno());
  ASSERT_TRUE(doc.NuevoDocumento());
  doc.CargarTitulares(true);
  const std::string nombre = doc.NuevoTitular();
  ASSERT_TRUE(doc.AbrirTitular(nombre));
  doc.SeleccionarTitular(nombre);
  COperacion op;
  op.descrip = "TELEFONICA";
  op.operac = "ADQ";
  // Already in the stored YYYYMMDD order, as this test does not go through Teclear.
  op.fecha = "19980101";
  op.ntitul_1 = 10;
  op.importe = 1000;
  EXPECT_EQ(doc.GuardarOperacion(op, 0), 1);
  EXPECT_TRUE(inst.Entorno().mensajes.empty()) << ::testing::PrintToString(inst.Entorno().Claves());
}

}  // namespace
