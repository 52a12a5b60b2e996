/*
 * Checks the engine's index order against an order worked out without the engine.
 * ComprobarEtiquetas opens a table through the engine, has LeerFilas decode the same file from its
 * bytes, sorts the keys of the live rows and walks the tag to see whether both give the same
 * record numbers. The deleted-records setting belongs to the shared engine instance, so it is
 * saved, changed for the walks and put back at the end. Disagreements are gathered as texts, and
 * the check goes on to the next tag.
 */
#include "tablas_prueba.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "directorio_temporal.h"
#include "xbase/engine.h"

namespace {

// Little-endian, read from the highest byte down: the bytes 61 01 give 0x0161, which is 353. The
// caller must know that the bytes exist; LeerFilas asks for them after seeing that the file has at
// least 32.
uint32_t Entero(const std::string& b, size_t en, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | static_cast<uint8_t>(b[en + static_cast<size_t>(i)]);
  return v;
}

struct CEtiquetaSistema {
  const char* tabla;
  const char* nombre;
  std::function<std::string(const CFilaLeida&)> clave;
};

}  // namespace

std::string CFilaLeida::Texto(const std::string& campo) const {
  const auto it = campos.find(campo);
  if (it == campos.end()) return "";
  std::string t = it->second;
  // On a field of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased.
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

double CFilaLeida::Numero(const std::string& campo) const {
  const auto it = campos.find(campo);
  return it == campos.end() ? 0 : std::strtod(it->second.c_str(), nullptr);
}

bool LeerFilas(const std::string& ruta, std::vector<CFilaLeida>* filas, std::string* error) {
  filas->clear();
  const std::string b = LeerFichero(ruta);
  if (b.size() < 32) {
    *error = ruta + ": " + std::to_string(b.size()) + " bytes";
    return false;
  }
  const uint32_t cuenta = Entero(b, 4, 4);
  const uint32_t cabecera = Entero(b, 8, 2);
  const uint32_t longitud = Entero(b, 10, 2);
  struct CCampo {
    std::string nombre;
    size_t desde, ancho;
  };
  std::vector<CCampo> campos;
  // Byte 0 of a record is its deletion mark, so the fields start at 1. Two fields 8 and 30 wide
  // start at 1 and 9 and leave desde at 39, the record length the header must declare.
  size_t desde = 1;
  for (size_t d = 32; d + 32 <= cabecera && d < b.size() && b[d] != '\x0D'; d += 32) {
    std::string nombre(b.data() + d, 11);
    nombre.resize(std::strlen(nombre.c_str()));
    for (char& c : nombre) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t ancho = static_cast<uint8_t>(b[d + 16]);
    campos.push_back({nombre, desde, ancho});
    desde += ancho;
  }
  // 33 is a 32-byte header plus one terminator byte. As desde is at least 1, asking longitud to
  // equal it also keeps the division below from dividing by zero.
  if (cabecera < 33 || longitud != desde || b.size() < cabecera) {
    *error = ruta + ": the header does not hold together";
    return false;
  }
  const uint64_t enteros = (b.size() - cabecera) / longitud;
  for (uint64_t r = 0; r < std::min<uint64_t>(cuenta, enteros); ++r) {
    const char* registro = b.data() + cabecera + r * longitud;
    CFilaLeida fila;
    fila.registro = static_cast<int32_t>(r + 1);
    fila.borrada = registro[0] == '*';
    for (const CCampo& c : campos) fila.campos[c.nombre] = std::string(registro + c.desde, c.ancho);
    filas->push_back(std::move(fila));
  }
  return true;
}

std::string ClavePrimero(const CFilaLeida& f) {
  std::string fecha = f.campos.at("fecha");
  if (fecha.find_first_not_of("0123456789") != std::string::npos) fecha = std::string(8, ' ');
  char orden[32];
  // STR to four places: 12 becomes two blanks and 12, while 10000 does not fit and becomes four
  // asterisks.
  const int n = std::snprintf(orden, sizeof orden, "%4d", static_cast<int>(f.Numero("n_orden")));
  return f.campos.at("idtitular") + f.campos.at("descrip") + fecha +
         (n > 4 ? std::string(4, '*') : std::string(orden)) + f.campos.at("operac");
}

std::vector<std::string> ComprobarEtiquetas(const std::string& datos) {
  static const CEtiquetaSistema etiquetas[] = {
      {"CARTERAS", "ID", [](const CFilaLeida& f) { return f.campos.at("idtitular"); }},
      {"CARTERAS", "TITULAR", [](const CFilaLeida& f) { return f.campos.at("cartera"); }},
      {"OPERACIONES", "PRIMERO", ClavePrimero},
  };
  std::vector<std::string> problemas;
  xbase::Engine& motor = xbase::Engine::Instance();
  const int ocultas = motor.Global(xbase::kSettingDeletedHidden);
  motor.SetGlobal(xbase::kSettingDeletedHidden, 0);
  for (const CEtiquetaSistema& e : etiquetas) {
    const std::string ruta = xbase::ResolveCaseInsensitive(datos + e.tabla + ".DBF");
    if (motor.Open(ruta, "COMPROBACION", xbase::kModeReadOnly) == 0) {
      problemas.push_back(std::string(e.tabla) + " does not open: " + motor.LastError());
      continue;
    }
    // Read after the open, which repairs what needs repairing.
    std::vector<CFilaLeida> filas;
    std::string error;
    if (!LeerFilas(ruta, &filas, &error)) problemas.push_back(error);
    if (motor.RecordCount() != static_cast<int32_t>(filas.size())) {
      problemas.push_back(std::string(e.tabla) + ": the engine counts " +
                          std::to_string(motor.RecordCount()) + " records, the file holds " +
                          std::to_string(filas.size()));
    }
    // Every tag of the system has the condition .NOT.DELETED().
    std::vector<std::pair<std::string, int32_t>> esperadas;
    for (const CFilaLeida& f : filas) {
      if (!f.borrada) esperadas.emplace_back(e.clave(f), f.registro);
    }
    // Rows with equal keys fall back on the record number, second in the pair, which is the order
    // expected of the tag for duplicates.
    std::sort(esperadas.begin(), esperadas.end());
    std::vector<int32_t> quiero, tengo;
    for (const auto& k : esperadas) quiero.push_back(k.second);
    const int orden = motor.OrderOfTag(e.nombre);
    if (orden == 0) {
      problemas.push_back(std::string(e.tabla) + " has no tag " + e.nombre);
    } else {
      motor.SetOrder(orden);
      // The size bound ends a walk that goes round in circles: with 3 rows it stops at 4 record
      // numbers, already more than quiero can hold.
      for (motor.GoTop(); !motor.Eof() && tengo.size() <= filas.size(); motor.Skip(1))
        tengo.push_back(motor.RecNo());
      if (tengo != quiero) {
        std::string t, q;
        for (int32_t r : tengo) t += " " + std::to_string(r);
        for (int32_t r : quiero) q += " " + std::to_string(r);
        problemas.push_back(std::string(e.tabla) + "." + e.nombre + " walks" + t +
                            "; its records sort as" + q);
      }
    }
    motor.Close();
  }
  motor.SetGlobal(xbase::kSettingDeletedHidden, ocultas);
  return problemas;
}
