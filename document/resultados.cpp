// The results files: after each security the valuation appends its rows of group F2 to
// GANPERF2.DAT and those of group F3 to GANPERF3.DAT, in the local program directory. Nothing
// stays open between calls. A failed write never leaves part of a record behind: the next
// security appends after the last whole record, so every row of the file stays readable.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "document/doc.h"
#include "store/base_datos.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/mensaje.h"

namespace {

void MostrarMensaje(CEntorno& entorno, const std::string& clave) {
  CDlgMensaje dlg(entorno);
  dlg.Mostrar(clave, ICONO_INFORMACION, "");
}

}  // namespace

std::string RutaResultados(const std::string& directorio_local, int grupo) {
  if (grupo != 0 && grupo != 1) return std::string();
  return ResolverRuta(directorio_local + (grupo == 0 ? "GANPERF2.DAT" : "GANPERF3.DAT"));
}

bool CDoc::BorrarResultadosAnteriores() {
  CConfiguracion& cfg = entorno.Configuracion();
  resultadosFallidos = false;
  escritoF2 = escritoF3 = false;
  cfg.BorrarResultados();
  if (!cfg.ExistenResultados()) return true;
  // Another valuation's rows would pass for this one's.
  MostrarMensaje(entorno, "WIN131 ");
  resultadosFallidos = true;
  return false;
}

void CDoc::AnotarValoracion() {
  CConfiguracion& cfg = entorno.Configuracion();
  // Files of a run's own say nothing about the installation's.
  if (cfg.ResultadosAparte()) return;
  const std::string estado = resultadosFallidos
                                 ? std::string(ESTADO_RESULTADOS_FALLIDOS)
                                 : std::string(escritoF2 ? "F2" : "") + (escritoF3 ? "F3" : "");
  const std::string sinClave = "\n";  // a value no settings file can hold
  if (cfg.LeerTexto(ESTADO_RESULTADOS_SECCION, ESTADO_RESULTADOS_CLAVE, sinClave) != estado)
    cfg.EscribirTexto(ESTADO_RESULTADOS_SECCION, ESTADO_RESULTADOS_CLAVE, estado);
}

bool CDoc::GuardarResultados(int grupo) {
  const bool guardado = GuardarGrupo(grupo);
  if (!guardado) {
    if (grupo == 0 || grupo == 1) resultadosFallidos = true;
  } else {
    (grupo == 0 ? escritoF2 : escritoF3) = true;
  }
  return guardado;
}

bool CDoc::GuardarGrupo(int grupo) {
  if (grupo != 0 && grupo != 1) return false;
  const std::vector<CResultado>& filas = grupo == 0 ? resultados_f2 : resultados_f3;
  const std::string ruta = RutaResultados(entorno.Configuracion().DirectorioResultados(), grupo);

  // Only a regular file is a results file: a FIFO or a device in its place would block or
  // swallow the rows.
  int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat estado;
  if (fd >= 0 && (::fstat(fd, &estado) != 0 || !S_ISREG(estado.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    MostrarMensaje(entorno, "WIN131 ");
    return false;
  }

  // Append after the last whole record; a partial one left by an earlier failure is dropped.
  off_t inicio = ::lseek(fd, 0, SEEK_END);
  bool correcto = inicio >= 0;
  if (correcto && inicio % TAMANO_RESULTADO != 0) {
    inicio -= inicio % TAMANO_RESULTADO;
    correcto = ::ftruncate(fd, inicio) == 0 && ::lseek(fd, inicio, SEEK_SET) == inicio;
  }

  std::string bytes;
  bytes.reserve(filas.size() * TAMANO_RESULTADO);
  for (const CResultado& fila : filas) {
    const auto registro = CodificarResultado(fila);
    bytes.append(reinterpret_cast<const char*>(registro.data()), registro.size());
  }
  size_t escritos = 0;
  while (correcto && escritos < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + escritos, bytes.size() - escritos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      correcto = false;
      break;
    }
    escritos += static_cast<size_t>(n);
  }
  if (!correcto) {
    // Keep the rows written whole, drop the one cut off.
    if (inicio >= 0) {
      const off_t enteros = inicio + static_cast<off_t>(escritos - escritos % TAMANO_RESULTADO);
      while (::ftruncate(fd, enteros) != 0 && errno == EINTR) {
      }
    }
    MostrarMensaje(entorno, "NOESPA ");
    ::close(fd);
    return false;
  }
  // On the disk before the valuation says it is done; a network file system may report a
  // failed write only when the file is synced or closed.
  const bool sincronizado = ::fsync(fd) == 0;
  if (::close(fd) != 0 || !sincronizado) {
    MostrarMensaje(entorno, "NOESPA ");
    return false;
  }
  return true;
}
