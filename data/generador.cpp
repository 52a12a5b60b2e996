// tarvimo-instalacion: writes the installation data the build delivers, from the readable sources
// of data/, with the table engine itself: DIR/datos/ (the empty CARTERAS and OPERACIONES with their
// tags) and DIR/local/ (message catalogues, field dictionaries, code tables). A build-machine tool;
// `tarvimo-cli instalar` copies what it wrote.
//
//   tarvimo-instalacion DATA_DIR DIR

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "data/instalacion.h"
#include "xbase/engine.h"

namespace fs = std::filesystem;

namespace {

// Adds the engine's last error to the message, so call it right after the engine call that failed.
// It returns false for callers to pass on.
bool Fallo(const std::string& que) {
  std::cerr << "tarvimo-instalacion: " << que << ": " << xbase::Engine::Instance().LastError()
            << std::endl;
  return false;
}

// Writes to the current record of the open table. The engine receives an untyped pointer, so the
// variable behind it must match the kind named beside it: a double for N and F, a 32-bit integer
// for I, and text for the rest, dates and logical values included.
bool EscribirValor(const CCampoTabla& campo, const std::string& valor) {
  xbase::Engine& motor = xbase::Engine::Instance();
  switch (campo.tipo) {
    case 'N':
    case 'F': {
      const double numero = std::strtod(valor.c_str(), nullptr);
      return motor.Write(campo.nombre, xbase::kKindDouble, &numero);
    }
    case 'I': {
      const int32_t numero = static_cast<int32_t>(std::strtol(valor.c_str(), nullptr, 10));
      return motor.Write(campo.nombre, xbase::kKindInteger, &numero);
    }
    default:
      return motor.Write(campo.nombre, xbase::kKindText, valor.c_str());
  }
}

// Builds one table from nothing: create, open, add the rows, add the tags, close. The engine is a
// single shared instance and the write calls name no table, so they depend on the table opened
// here. directorio must end in "/".
bool CrearTabla(const std::string& directorio, const CTablaDatos& tabla) {
  const std::string ruta = directorio + tabla.nombre + ".DBF";
  std::error_code e;
  // Clears the table and index of an earlier run. The error code is ignored because on a first run
  // neither file exists.
  fs::remove(ruta, e);
  fs::remove(directorio + tabla.nombre + "." + xbase::kIndexExtension, e);

  std::vector<xbase::FieldSpec> campos;
  for (const CCampoTabla& c : tabla.estructura.campos)
    campos.push_back({c.nombre, c.tipo, c.ancho, c.decimales});
  xbase::Engine& motor = xbase::Engine::Instance();
  if (!motor.CreateTable(ruta, campos)) return Fallo("no se puede crear " + ruta);
  if (motor.Open(ruta, tabla.nombre, xbase::kModeExclusive) == 0)
    return Fallo("no se puede abrir " + ruta);
  for (const CRegistroDatos& registro : tabla.registros) {
    if (motor.AppendBlank() != xbase::kAppendOk) return Fallo(ruta + ": registro");
    for (size_t i = 0; i < registro.valores.size(); ++i) {
      // An empty value is skipped, which leaves the field blank as AppendBlank made it; writing it
      // as a number would store 0 instead.
      if (registro.valores[i].empty()) continue;
      // Values match fields by position, so valores must not be longer than campos.
      if (!EscribirValor(tabla.estructura.campos[i], registro.valores[i]))
        return Fallo(ruta + ": campo " + tabla.estructura.campos[i].nombre);
    }
  }
  for (const CEtiquetaTabla& etiqueta : tabla.estructura.etiquetas) {
    if (!motor.CreateTag("", etiqueta.nombre, etiqueta.expresion, 1, false, etiqueta.condicion))
      return Fallo(ruta + ": etiqueta " + etiqueta.nombre);
  }
  // Reached only on success; after a failure main ends the program with status 1.
  motor.Close();
  return true;
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 when loading or writing fails and 0 when everything
// is written. It stops at the first failure, leaving the tables already made in place.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Uso: tarvimo-instalacion DIRECTORIO_DATA DIRECTORIO_INSTALACION" << std::endl;
    return 2;
  }
  CDatosInstalacion datos;
  std::string error;
  if (!CargarDatosInstalacion(argv[1], &datos, &error)) {
    std::cerr << "tarvimo-instalacion: " << error << std::endl;
    return 1;
  }
  const std::string raiz = std::string(argv[2]) + "/";
  const std::string datosDir = raiz + "datos/";
  const std::string localDir = raiz + "local/";
  std::error_code e;
  fs::create_directories(datosDir, e);
  // Errors from creating the directories are not examined here; a directory that is missing shows
  // up when the first file in it cannot be created.
  fs::create_directories(localDir, e);

  for (const CTablaDatos& tabla : datos.tablas) {
    const bool compartida = tabla.nombre == "CARTERAS" || tabla.nombre == "OPERACIONES";
    if (!CrearTabla(compartida ? datosDir : localDir, tabla)) return 1;
  }
  for (const CFicheroDatos& fichero : datos.ficheros) {
    std::ofstream f(localDir + fichero.nombre, std::ios::binary | std::ios::trunc);
    f.write(fichero.contenido.data(), static_cast<std::streamsize>(fichero.contenido.size()));
    // One test covers both steps: if the file did not open, the write does nothing and the stream
    // stays failed.
    if (!f) {
      std::cerr << "tarvimo-instalacion: no se puede escribir " << localDir << fichero.nombre
                << std::endl;
      return 1;
    }
  }
  return 0;
}
