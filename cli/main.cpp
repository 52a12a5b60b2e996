// tarvimo-cli: the document's operations from a terminal, for scripting and batch work.

#include <iostream>
#include <string>
#include <vector>

#include "cli/comandos.h"
#include "cli/entorno_terminal.h"
#include "cli/instalacion.h"
#include "document/doc.h"
#include "store/configuracion.h"

namespace {

constexpr const char* kUso =
    "Uso: tarvimo-cli [--ini FICHERO] ORDEN [ARGUMENTOS]\n"
    "\n"
    "Órdenes:\n"
    "  instalar DIR                       crea una instalación en DIR (datos/ y local/)\n"
    "  titulares                          lista los titulares: nombre, tabulador, identificador\n"
    "  nuevo-titular [NOMBRE]             crea un titular\n"
    "  renombrar VIEJO NUEVO              cambia el nombre de un titular\n"
    "  borrar-titular NOMBRE [--si]       borra un titular y sus operaciones\n"
    "  operaciones NOMBRE                 valora el titular y lista sus operaciones\n"
    "  anadir NOMBRE DESCRIPCION CODIGO FECHA TITULOS IMPORTE\n"
    "                                     añade una operación (códigos ADQ TRS VD ACL DA)\n"
    "  importar NOMBRE FICHERO            añade las operaciones de un fichero CSV\n"
    "                                     (descripcion,codigo,fecha,titulos,importe)\n"
    "  borrar-operacion NOMBRE N          borra la operación N del titular\n"
    "  reorganizar                        elimina lo borrado y reconstruye los índices\n"
    "  valorar NOMBRE                     valora el titular (estado 3: hay inconsistencias)\n"
    "  resultados [F2|F3]                 muestra los resultados de la última valoración\n"
    "  explicar NOMBRE [F2|F3] [N]        valora el titular y explica cada fila (o la fila N)\n"
    "  avisos NOMBRE                      valora el titular y lista las pérdidas con compras\n"
    "                                     en los dos meses anteriores o posteriores\n"
    "  sesion                             lee órdenes de la entrada estándar, una por línea\n"
    "                                     (además: abrir NOMBRE, cerrar)\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string ini;
  bool confirmado = false;
  std::vector<std::string> palabras;
  for (size_t i = 0; i < args.size(); ++i) {
    if (palabras.empty() && args[i] == "--ini") {
      if (i + 1 >= args.size()) {
        std::cerr << kUso;
        return SALIDA_USO;
      }
      ini = args[++i];
    } else if (palabras.empty() && args[i] == "--si") {
      confirmado = true;
    } else if (palabras.empty() && (args[i] == "--help" || args[i] == "-h")) {
      std::cout << kUso;
      return SALIDA_BIEN;
    } else {
      palabras.push_back(args[i]);
    }
  }
  if (palabras.empty()) {
    std::cerr << kUso;
    return SALIDA_USO;
  }
  if (ini.empty()) ini = CConfiguracion::RutaPorDefecto();

  if (palabras[0] == "instalar") {
    if (palabras.size() != 2) {
      std::cerr << kUso;
      return SALIDA_USO;
    }
    return Instalar(palabras[1], ini);
  }

  CEntornoTerminal entorno(ini);
  entorno.AplicarIdioma();
  CDoc doc(entorno);
  if (!doc.NuevoDocumento()) return SALIDA_FALLO;
  doc.CargarTitulares(true);
  CComandos comandos(entorno, doc);
  const int salida =
      palabras[0] == "sesion" && palabras.size() == 1 ? comandos.Sesion(confirmado)
                                                      : comandos.Ejecutar(palabras, confirmado);
  doc.CerrarDocumento();
  if (salida == SALIDA_USO && palabras[0] != "sesion") std::cerr << kUso;
  return salida;
}
