#include "cli/comandos.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/csv.h"
#include "cli/entorno_terminal.h"
#include "cli/palabras.h"
#include "document/doc.h"
#include "document/entrada.h"
#include "document/explicacion.h"
#include "document/resultado.h"
#include "store/codificacion.h"
#include "store/configuracion.h"
#include "store/mensaje.h"
#include "store/recursos.h"
#include "xbase/engine.h"
#include "store/textos.h"

namespace {

void Mensaje(const char* clave, Icono icono = ICONO_INFORMACION, const std::string& extra = "") {
  CDlgMensaje dlg;
  dlg.Mostrar(clave, icono, extra);
}

void Error(const std::string& texto_utf8) { std::cerr << texto_utf8 << std::endl; }

// A number as the terminal shows it: no exponent, no trailing zeros.
std::string Numero(double valor) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.4f", valor);
  std::string t = texto;
  t.erase(t.find_last_not_of('0') + 1);
  if (!t.empty() && t.back() == '.') t.pop_back();
  if (t == "-0") t = "0";
  return t;
}

std::string FechaConBarras(const std::string& aaaammdd) {
  if (aaaammdd.size() != 8 || aaaammdd == "        ") return "";
  return aaaammdd.substr(6, 2) + "/" + aaaammdd.substr(4, 2) + "/" + aaaammdd.substr(0, 4);
}

bool LeerTodo(const std::string& ruta, std::string* texto) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *texto = s.str();
  return true;
}

}  // namespace

CComandos::CComandos(CEntornoTerminal& entorno_, CDoc& doc_) : entorno(entorno_), doc(doc_) {}

int CComandos::Ejecutar(const std::vector<std::string>& p, bool confirmado) {
  if (p.empty()) return SALIDA_USO;
  const std::string& c = p[0];
  const size_t n = p.size();
  if (c == "titulares" && n == 1) return Titulares();
  if (c == "nuevo-titular" && n <= 2) return NuevoTitular(p);
  if (c == "renombrar" && n == 3) return Renombrar(p[1], p[2]);
  if (c == "borrar-titular" && (n == 2 || (n == 3 && p[2] == "--si")))
    return BorrarTitular(p[1], confirmado || n == 3);
  if (c == "operaciones" && n == 2) return Operaciones(p[1]);
  if (c == "anadir" && n == 7) return Anadir(p);
  if (c == "importar" && n == 3) return Importar(p[1], p[2]);
  if (c == "borrar-operacion" && n == 3) return BorrarOperacion(p[1], p[2]);
  if (c == "reorganizar" && n == 1) return Reorganizar();
  if (c == "valorar" && n == 2) return Valorar(p[1]);
  if (c == "resultados" && n <= 2) return Resultados(p);
  if (c == "explicar" && n >= 2 && n <= 4) return Explicar(p);
  if (c == "avisos" && n == 2) return Avisos(p[1]);
  if (c == "abrir" && n == 2) return Abrir(p[1]);
  if (c == "cerrar" && n == 1) return Cerrar();
  Error("orden desconocida o con argumentos de más o de menos: " + c);
  return SALIDA_USO;
}

int CComandos::Sesion(bool confirmado) {
  entorno.FijarSinPreguntas(true);
  int salida = SALIDA_BIEN;
  std::string linea;
  while (std::getline(std::cin, linea)) {
    std::vector<std::string> palabras;
    int estado;
    if (!PartirPalabras(linea, &palabras)) {
      Error("comillas sin cerrar");
      estado = SALIDA_USO;
    } else if (palabras.empty()) {
      continue;
    } else if (palabras[0] == "sesion" || palabras[0] == "instalar") {
      Error("orden no disponible en una sesión: " + palabras[0]);
      estado = SALIDA_USO;
    } else {
      estado = Ejecutar(palabras, confirmado);
    }
    if (estado == SALIDA_BIEN) {
      std::cout << "ok" << std::endl;
    } else {
      std::cout << "error " << estado << std::endl;
      salida = SALIDA_FALLO;
    }
    std::cerr << std::flush;
  }
  return salida;
}

bool CComandos::AbrirTitular(const std::string& nombre_utf8) {
  const std::string nombre = DeUtf8(nombre_utf8);
  if (doc.AbrirTitular(nombre)) {
    doc.SeleccionarTitular(nombre);
    return true;
  }
  if (doc.ExisteTitular(nombre)) {
    Mensaje("KD00004");
  } else {
    Mensaje("KD00002");
  }
  return false;
}

bool CComandos::NombreValido(const std::string& nombre) {
  if (nombre.empty() || nombre == entorno.Cadena(126) || doc.ExisteTitular(nombre)) {
    Mensaje("KD00005");
    return false;
  }
  if (static_cast<int>(nombre.size()) > doc.AnchoCartera()) {
    Mensaje("KD00009", ICONO_INFORMACION, std::to_string(doc.AnchoCartera()));
    return false;
  }
  return true;
}

int CComandos::Titulares() {
  std::vector<const CCartera*> lista;
  doc.Titulares().Recorrer([&](const std::string&, const CCartera& c) { lista.push_back(&c); });
  std::sort(lista.begin(), lista.end(),
            [](const CCartera* a, const CCartera* b) { return a->id < b->id; });
  for (const CCartera* c : lista) std::cout << AUtf8(c->nombre) << '\t' << c->id << '\n';
  std::cout << std::flush;
  return SALIDA_BIEN;
}

int CComandos::NuevoTitular(const std::vector<std::string>& args) {
  doc.ActualizarTitulares();
  if (doc.NumeroTitulares() >= entorno.Configuracion().MaximoTitulares()) {
    Error("Se ha alcanzado el número máximo de titulares (" +
          std::to_string(entorno.Configuracion().MaximoTitulares()) + ").");
    return SALIDA_FALLO;
  }
  const bool conNombre = args.size() == 2;
  const std::string deseado = conNombre ? DeUtf8(args[1]) : "";
  // The wanted name is checked first, so a refused name creates nothing.
  if (conNombre && !NombreValido(deseado)) return SALIDA_FALLO;

  const std::string creado = doc.NuevoTitular();
  if (doc.Titulares().Buscar(creado) == nullptr) return SALIDA_FALLO;
  if (!conNombre) {
    std::cout << AUtf8(creado) << std::endl;
    return SALIDA_BIEN;
  }
  // As the tree does with a new holder: select it (taking its lock), then rename it.
  if (!doc.AbrirTitular(creado)) {
    Mensaje("KD00004");
    return SALIDA_FALLO;
  }
  doc.SeleccionarTitular(creado);
  if (!doc.RenombrarTitular(creado, deseado)) return SALIDA_FALLO;
  std::cout << AUtf8(deseado) << std::endl;
  return SALIDA_BIEN;
}

int CComandos::Renombrar(const std::string& viejo, const std::string& nuevo_utf8) {
  const std::string nuevo = DeUtf8(nuevo_utf8);
  if (!NombreValido(nuevo)) return SALIDA_FALLO;
  if (!AbrirTitular(viejo)) return SALIDA_FALLO;
  return doc.RenombrarTitular(DeUtf8(viejo), nuevo) ? SALIDA_BIEN : SALIDA_FALLO;
}

int CComandos::BorrarTitular(const std::string& nombre_utf8, bool confirmado) {
  const std::string nombre = DeUtf8(nombre_utf8);
  if (!AbrirTitular(nombre_utf8)) return SALIDA_FALLO;
  if (!confirmado && !entorno.PreguntarSiNo(RellenarTexto(entorno.Cadena(119), {nombre}))) {
    Error("No se ha borrado nada.");
    return SALIDA_FALLO;
  }
  doc.BorrarTitular(nombre);
  return doc.Titulares().Buscar(nombre) == nullptr ? SALIDA_BIEN : SALIDA_FALLO;
}

int CComandos::Operaciones(const std::string& nombre) {
  if (!AbrirTitular(nombre)) return SALIDA_FALLO;
  // As the operations view does when it loads a holder.
  doc.Valorar();
  for (int i = 0; i < doc.NumeroOperaciones(); ++i) {
    COperacion op;
    doc.LeerOperacion(i, op);
    const bool lote = op.operac == "ADQ";
    std::cout << i + 1 << '\t' << AUtf8(SinBlancosFinales(op.descrip)) << '\t'
              << SinBlancosFinales(op.operac) << '\t' << FechaConBarras(op.fecha) << '\t'
              << Numero(op.ntitul_1) << '\t' << Numero(op.importe) << '\t'
              << (lote ? Numero(op.ntitul_2) : "") << '\t' << (lote ? Numero(op.valor) : "")
              << '\t' << (op.consistente == 0 ? "*" : "") << '\n';
  }
  std::cout << std::flush;
  return SALIDA_BIEN;
}

namespace {

const char* MotivoFalloEntrada(EFalloEntrada fallo) {
  switch (fallo) {
    case EFalloEntrada::kNinguno: return "";
    case EFalloEntrada::kDescripcionVacia: return "falta la descripción";
    case EFalloEntrada::kDescripcionLarga: return "la descripción es demasiado larga";
    case EFalloEntrada::kCodigo: return "código de operación no válido (ADQ, TRS, VD, ACL o DA)";
    case EFalloEntrada::kFecha: return "fecha no válida o posterior al 31/12/1999";
    case EFalloEntrada::kFechaDA:
      return "una operación DA no puede tener fecha anterior al 01/01/1992";
    case EFalloEntrada::kTitulos: return "número de títulos no válido";
    case EFalloEntrada::kImporte: return "importe no válido";
  }
  return "";
}

// Checks one typed operation; a refusal is reported on the terminal, prefixed when importing.
bool Comprobar(const COperacionTecleada& t, int ancho, COperacion* op, const std::string& prefijo) {
  const EFalloEntrada fallo = ComprobarEntrada(t, ancho, op);
  if (fallo == EFalloEntrada::kNinguno) return true;
  if (fallo == EFalloEntrada::kFechaDA && prefijo.empty()) {
    Mensaje("KD00006", ICONO_STOP);
  } else {
    Error(prefijo + MotivoFalloEntrada(fallo));
  }
  return false;
}

COperacionTecleada Tecleada(const std::vector<std::string>& campos) {
  COperacionTecleada t;
  t.descripcion = DeUtf8(campos[0]);
  t.codigo = DeUtf8(campos[1]);
  t.fecha = DeUtf8(campos[2]);
  t.titulos = DeUtf8(campos[3]);
  t.importe = DeUtf8(campos[4]);
  return t;
}

}  // namespace

int CComandos::Anadir(const std::vector<std::string>& args) {
  if (!AbrirTitular(args[1])) return SALIDA_FALLO;
  COperacion op;
  const std::vector<std::string> campos(args.begin() + 2, args.end());
  if (!Comprobar(Tecleada(campos), doc.AnchoDescripcion(), &op, "")) return SALIDA_FALLO;
  return doc.GuardarOperacion(op, doc.NumeroOperaciones()) ? SALIDA_BIEN : SALIDA_FALLO;
}

int CComandos::Importar(const std::string& nombre, const std::string& fichero) {
  std::string texto;
  if (!LeerTodo(fichero, &texto)) {
    Error("No se puede leer el fichero " + fichero);
    return SALIDA_FALLO;
  }
  const CFicheroCsv csv = LeerCsv(texto);
  if (!csv.error.empty()) {
    Error("línea " + std::to_string(csv.lineaError) + ": " + csv.error);
    return SALIDA_FALLO;
  }
  if (!AbrirTitular(nombre)) return SALIDA_FALLO;

  std::vector<COperacion> nuevas;
  bool rechazadas = false;
  for (const CFilaCsv& fila : csv.filas) {
    const std::string prefijo = "línea " + std::to_string(fila.linea) + ": ";
    if (fila.campos.size() != 5) {
      Error(prefijo + "se esperaban 5 campos");
      rechazadas = true;
      continue;
    }
    COperacion op;
    if (Comprobar(Tecleada(fila.campos), doc.AnchoDescripcion(), &op, prefijo)) {
      nuevas.push_back(op);
    } else {
      rechazadas = true;
    }
  }
  if (rechazadas) {
    Error("No se ha importado nada.");
    return SALIDA_FALLO;
  }
  const int guardadas = doc.ImportarOperaciones(nuevas);
  std::cout << guardadas << " operaciones importadas" << std::endl;
  return guardadas == static_cast<int>(nuevas.size()) ? SALIDA_BIEN : SALIDA_FALLO;
}

int CComandos::BorrarOperacion(const std::string& nombre, const std::string& numero) {
  char* fin = nullptr;
  const long n = std::strtol(numero.c_str(), &fin, 10);
  if (fin == numero.c_str() || *fin != '\0') {
    Error("número de operación no válido: " + numero);
    return SALIDA_USO;
  }
  if (!AbrirTitular(nombre)) return SALIDA_FALLO;
  if (n < 1 || n > doc.NumeroOperaciones()) {
    Error("El titular no tiene la operación " + numero + ".");
    return SALIDA_FALLO;
  }
  const int antes = doc.NumeroOperaciones();
  doc.BorrarOperacion(static_cast<int>(n - 1));
  return doc.NumeroOperaciones() == antes - 1 ? SALIDA_BIEN : SALIDA_FALLO;
}

int CComandos::Reorganizar() {
  if (!doc.NombreTitular().empty()) {
    Error("Cierre el titular abierto antes de reorganizar los datos.");
    return SALIDA_FALLO;
  }
  const int antes = entorno.MensajesMostrados();
  doc.ReorganizarDatos();
  return entorno.MensajesMostrados() == antes ? SALIDA_BIEN : SALIDA_FALLO;
}

int CComandos::Valorar(const std::string& nombre) {
  if (!AbrirTitular(nombre)) return SALIDA_FALLO;
  return doc.Valorar() ? SALIDA_BIEN : SALIDA_INCONSISTENTE;
}

int CComandos::Resultados(const std::vector<std::string>& args) {
  CConfiguracion& cfg = entorno.Configuracion();
  struct CGrupo {
    const char* nombre;
    const char* fichero;
    bool existe;
  };
  const CGrupo grupos[] = {{"F2", "GANPERF2.DAT", cfg.ExisteResultadoF2()},
                           {"F3", "GANPERF3.DAT", cfg.ExisteResultadoF3()}};
  const std::string cabecera = entorno.Cadena(61247);
  bool alguno = false;
  bool mostrado = false;
  for (const CGrupo& g : grupos) {
    if (args.size() == 2 && args[1] != g.nombre) continue;
    alguno = true;
    if (!g.existe) {
      if (args.size() == 2) {
        Error(std::string("No hay resultados del grupo ") + g.nombre + ".");
        return SALIDA_FALLO;
      }
      continue;
    }
    std::vector<CResultado> filas;
    LeerResultados(xbase::ResolveCaseInsensitive(cfg.DirectorioLocal() + g.fichero), &filas);
    if (args.size() == 1) std::cout << g.nombre << '\n';
    std::cout << AUtf8(TextoPortapapeles(filas, cabecera));
    mostrado = true;
  }
  if (!alguno) {
    Error("Grupo desconocido: " + args[1] + " (F2 o F3).");
    return SALIDA_USO;
  }
  if (!mostrado) {
    Error("No hay resultados: valore antes un titular.");
    return SALIDA_FALLO;
  }
  std::cout << std::flush;
  return SALIDA_BIEN;
}

int CComandos::Explicar(const std::vector<std::string>& args) {
  int grupo = -1;  // both
  long numero = 0;  // every row
  if (args.size() >= 3) {
    if (args[2] == "F2") {
      grupo = 0;
    } else if (args[2] == "F3") {
      grupo = 1;
    } else {
      Error("Grupo desconocido: " + args[2] + " (F2 o F3).");
      return SALIDA_USO;
    }
  }
  if (args.size() == 4) {
    char* fin = nullptr;
    numero = std::strtol(args[3].c_str(), &fin, 10);
    if (args[3].empty() || *fin != '\0' || numero < 1) {
      Error("número de fila no válido: " + args[3]);
      return SALIDA_USO;
    }
  }
  if (!AbrirTitular(args[1])) return SALIDA_FALLO;
  doc.FijarExplicaciones(true);
  const bool bien = doc.Valorar();
  doc.FijarExplicaciones(false);
  const CValoracion* valoracion = doc.UltimaValoracion();
  if (valoracion == nullptr) return SALIDA_FALLO;
  if (numero > 0 && static_cast<size_t>(numero) > valoracion->Filas(grupo).size()) {
    Error(std::string("El grupo ") + (grupo == 0 ? "F2" : "F3") + " no tiene la fila " + args[3] +
          ".");
    return SALIDA_FALLO;
  }
  bool primero = true;
  for (int g = 0; g < 2; ++g) {
    if (grupo >= 0 && g != grupo) continue;
    for (size_t i = 0; i < valoracion->Filas(g).size(); ++i) {
      if (numero > 0 && i + 1 != static_cast<size_t>(numero)) continue;
      const int fila = static_cast<int>(i);
      if (!primero) std::cout << '\n';
      primero = false;
      std::cout << AUtf8(TextoExplicacion(*valoracion, g, fila, entorno))
                << AUtf8(TextoAviso(*valoracion, g, fila, entorno));
    }
  }
  std::cout << std::flush;
  return bien ? SALIDA_BIEN : SALIDA_INCONSISTENTE;
}

int CComandos::Avisos(const std::string& nombre) {
  if (!AbrirTitular(nombre)) return SALIDA_FALLO;
  doc.FijarExplicaciones(true);
  const bool bien = doc.Valorar();
  doc.FijarExplicaciones(false);
  const CValoracion* valoracion = doc.UltimaValoracion();
  if (valoracion == nullptr) return SALIDA_FALLO;
  bool alguno = false;
  for (int g = 0; g < 2; ++g) {
    for (size_t i = 0; i < valoracion->Filas(g).size(); ++i) {
      const std::string aviso = TextoAviso(*valoracion, g, static_cast<int>(i), entorno);
      if (aviso.empty()) continue;
      if (alguno) std::cout << '\n';
      alguno = true;
      // The row as the results show it (its six cells), then the reason and the purchases.
      const std::string cabecera = TextoExplicacion(*valoracion, g, static_cast<int>(i), entorno);
      std::cout << AUtf8(cabecera.substr(0, cabecera.find('\n') + 1));
      std::string celdas;
      for (const std::string& t : TextosCeldas(valoracion->Filas(g)[i])) celdas += t + '\t';
      celdas.pop_back();
      std::cout << "  " << AUtf8(celdas) << '\n' << AUtf8(aviso);
    }
  }
  if (!alguno) std::cout << AUtf8(TextoSinAvisos(entorno)) << '\n';
  std::cout << std::flush;
  return bien ? SALIDA_BIEN : SALIDA_INCONSISTENTE;
}

int CComandos::Abrir(const std::string& nombre) {
  return AbrirTitular(nombre) ? SALIDA_BIEN : SALIDA_FALLO;
}

int CComandos::Cerrar() {
  if (!doc.CerrarTitular(doc.NombreTitular())) return SALIDA_FALLO;
  doc.SeleccionarTitular("");
  return SALIDA_BIEN;
}
