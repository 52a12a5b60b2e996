#pragma once
// CTabla is one xBase table opened under an alias through the engine: open with retries, order,
// seeks, navigation, record lock, append, delete, condition test and typed field access by name.
// Every failure the user must see is shown here, by catalogue key (CDlgMensaje). Several CTabla
// with the same alias share one engine table; every operation first finds the area again from
// the alias, so a CTabla whose table another one closed simply sees it as not open.
// Interface thread only.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class CBaseDatos;
class CEntorno;

// What a pack of a table did. recuperados: records a damaged count left out and the pack kept
// (MODO_REPARACION); perdidos: records the count claimed and the file did not hold whole.
struct CInformeEmpaquetado {
  uint32_t conservados = 0;
  uint32_t quitados = 0;
  uint32_t recuperados = 0;
  uint32_t perdidos = 0;
};

// Receives the progress of a tag being built, 0 to 100.
class CProgresoEtiqueta {
 public:
  virtual ~CProgresoEtiqueta() = default;
  virtual void Avanzar(int posicion) = 0;
};

inline constexpr int MODO_COMPARTIDO = 0;
inline constexpr int MODO_LECTURA = 1;
inline constexpr int MODO_EXCLUSIVO = 2;
// Exclusive, for the reorganisation: a table whose record count disagrees with its file opens
// too, for its pack to keep every complete record (nothing else may be written to it).
inline constexpr int MODO_REPARACION = 3;

inline constexpr int TIPO_ENTERO = 1;
inline constexpr int TIPO_LARGO = 2;
inline constexpr int TIPO_DOBLE = 8;
inline constexpr int TIPO_TEXTO = 1024;

// One value for CTabla::EscribirCampos: the field, what EscribirCampo's valor would point to,
// and its kind.
struct CValorCampo {
  std::string campo;
  const void* valor;
  int tipo;
};

// One field of the current record for CTabla::LeerCampos: destino is an int32_t for TIPO_ENTERO
// and TIPO_LARGO, a double for TIPO_DOBLE, a std::string for TIPO_TEXTO.
struct CCampoLeido {
  const char* campo;
  int tipo;
  void* destino;
};

class CTabla {
 public:
  // Failures are shown through entorno, which must outlive the table. With no database set
  // (FijarBaseDatos) when it opens, a fresh, unconfigured CBaseDatos is made (and owned).
  explicit CTabla(CEntorno& entorno);
  // On base_datos, showing failures through its environment. A non-empty nombre is opened at
  // once, read-only.
  CTabla(CBaseDatos& base_datos, const std::string& nombre);
  virtual ~CTabla();
  CTabla(const CTabla&) = delete;
  CTabla& operator=(const CTabla&) = delete;

  void FijarBaseDatos(CBaseDatos* base_datos);

  // Opens `nombre` (or the current alias when empty) in `modo`, orders it by `etiqueta`.
  // 1 when opened; 0 otherwise. An alias already open in the engine fails, but this object stays
  // bound to that open table.
  int Abrir(int modo, const std::string& etiqueta, const std::string& nombre,
            int cerrar_al_liberar);
  void Cerrar();
  bool EstaAbierta();
  int Seleccionar();

  int FijarOrden(const std::string& etiqueta);
  // Whether the open table has the tag, asked without a message (FijarOrden says WIN052).
  bool TieneEtiqueta(const std::string& etiqueta);
  int OrdenNatural();
  int Buscar(const std::string& clave, int aproximada, const std::string& etiqueta, int quejarse);
  int Primero(const std::string& etiqueta);
  int Siguiente(const std::string& etiqueta);
  int IrARegistro(int32_t registro);
  bool FinFichero();
  int32_t NumRegistro();
  // Records in the table file, deleted ones included (0 when not open).
  int32_t NumeroRegistros();

  int BloquearRegistro();
  void DesbloquearRegistro();
  int AnadirRegistro();
  // Appends a record that holds these values from the start (one change: no other copy ever
  // sees it blank), with AnadirRegistro's retries and questions. 0 with no message when a value
  // does not fit its field.
  int AnadirRegistroCon(const std::vector<CValorCampo>& valores);
  // Appends valores.size() / porRegistro records at once, each of porRegistro consecutive values
  // naming the fields as the first record's do: one change, all of them or none, with the same
  // retries, questions and answers. The last becomes current.
  int AnadirRegistrosCon(const std::vector<CValorCampo>& valores, size_t porRegistro);
  int BorrarPorClave(const std::string& clave, int aproximada, const std::string& etiqueta);
  int BorrarRegistro(int32_t registro);
  bool RegistroBloqueado(const std::string& clave, int aproximada, const std::string& etiqueta);
  bool CumpleCondicion(const std::string& condicion);
  // True when the current record is marked deleted (false when not open).
  bool RegistroBorrado();

  // destino: int32_t for TIPO_ENTERO/TIPO_LARGO, double for TIPO_DOBLE, char[tamano] for
  // TIPO_TEXTO (full field width plus the terminating zero).
  int LeerCampo(const std::string& campo, void* destino, int tipo, uint16_t tamano);
  // valor: int32_t, double or a zero-terminated text, as for LeerCampo.
  int EscribirCampo(const std::string& campo, const void* valor, int tipo, int tamano);
  // Several fields of the current record written as one change and committed, so that other
  // copies see the record whole. Kinds checked as EscribirCampo checks them; 1 when all were
  // written, 0 when none was (a failure the user must see is shown).
  int EscribirCampos(const std::vector<CValorCampo>& valores);
  // Writes fields of many records as one change, committed: registros[k] gets the porRegistro
  // consecutive values from k * porRegistro, naming the fields as the first record's do. All of
  // them or none, the failure shown once as EscribirCampos shows it; the last becomes current.
  // 1 when all were written, 0 when none was.
  int EscribirRegistrosCon(const std::vector<int32_t>& registros,
                           const std::vector<CValorCampo>& valores, size_t porRegistro);
  int LongitudCampo(const std::string& campo);
  // Declared decimals of a numeric field (0 for other types, or when there is no such field).
  int DecimalesCampo(const std::string& campo);

  // Several fields of the current record, each read as LeerCampo (a text as LeerTexto) reads
  // it, with the table selected once: a load reads every field of thousands of rows. Returns
  // how many were read.
  int LeerCampos(std::initializer_list<CCampoLeido> campos);

  // Convenience for callers that keep texts in std::string.
  int LeerTexto(const std::string& campo, std::string* valor);
  int EscribirTexto(const std::string& campo, const std::string& valor);

  // Removes the records marked deleted (REQUIRES an exclusive or repair open) and says what it
  // did in *informe. 1/0, with no message: the reorganisation says what failed in its words.
  int Empaquetar(CInformeEmpaquetado* informe);
  // Builds (or rebuilds) tag `etiqueta` on key expression `clave` for the records that meet
  // `condicion`, in the table's own index, reporting to progreso (may be null). 1/0, no message.
  int CrearEtiqueta(const std::string& etiqueta, const std::string& clave,
                    const std::string& condicion, CProgresoEtiqueta* progreso);
  // Whether the last Empaquetar or CrearEtiqueta failed because the system refused the access.
  bool AccesoDenegado() const { return accesoDenegado; }

  // True when the last Abrir failed because another copy holds the table (not for a missing,
  // damaged or refused file).
  bool AperturaBloqueada() const { return aperturaBloqueada; }
  // The file the last Abrir looked for.
  const std::string& Ruta() const { return rutaTabla; }

  const std::string& Alias() const { return alias; }
  int Modo() const { return modo; }

 private:
  int IntentarApertura(const std::string& ruta, int modo_);
  int BorrarActual();
  bool SeleccionarParaCampo(const std::string& campo);

  // What LeerCampos learned of each field it was asked for, in the order asked, for the open
  // of the table whose engine serial is serieCampos.
  struct CCampoResuelto {
    std::string nombre;
    int tipoPedido = 0;
    int numero = 0;  // 0: not readable as tipoPedido
    bool resuelto = false;
  };
  std::vector<CCampoResuelto> camposResueltos;
  uint64_t serieCampos = 0;
  // The engine's serial of the open Seleccionar last found under the alias (0: none).
  uint64_t serieArea = 0;

  std::string alias;
  std::string rutaTabla;  // the file of the last open, for messages
  bool aperturaBloqueada = false;
  bool accesoDenegado = false;
  CEntorno& entorno;
  CBaseDatos* baseDatos = nullptr;
  std::unique_ptr<CBaseDatos> baseDatosPropia;
  int area = 0;
  int orden = 0;
  int cerrarAlLiberar = 1;
  int modo = MODO_COMPARTIDO;
};
