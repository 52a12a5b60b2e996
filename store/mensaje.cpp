/*
 * Turns a message key into a title, a text and a set of button bits read from the catalogue table,
 * merges in the caller's values and passes the result to the environment to be drawn. Mostrar and
 * MostrarCon differ in how they merge those values; both load through CargarMensaje, fall back to
 * a text of their own with only the Aceptar button when the key is not found, and end in
 * Presentar. The directory must be set before a dialog configures its database.
 */
#include "store/mensaje.h"

#include <cstdint>

#include "store/base_datos.h"
#include "store/codificacion.h"
#include "store/tabla.h"
#include "store/textos.h"

namespace {

std::string directorioMensajes;
char idiomaMensajes = 'e';
// One message at a time: a message asked for while another is on the screen is not shown.
bool mostrando = false;

struct CBoton {
  unsigned bit;
  int cadena;
};
// The numbers are string resources. BotonPorNombre compares the catalogue's button names with the
// upper-cased labels, so a label and the catalogue's name for it must change together.
constexpr CBoton kBotones[] = {
    {BOTON_ACEPTAR, 101},  {BOTON_CANCELAR, 103},  {BOTON_CONTINUAR, 105},
    {BOTON_CORREGIR, 108}, {BOTON_CONFIRMAR, 110}, {BOTON_BORRAR, 111},
};

}  // namespace

void FijarDirectorioMensajes(const std::string& directorio) { directorioMensajes = directorio; }

void FijarIdiomaMensajes(char letra) {
  static constexpr char kLetras[] = "ecgvECGV";
  for (const char* p = kLetras; *p != '\0'; ++p) {
    if (*p == letra) {
      idiomaMensajes = letra;
      return;
    }
  }
}

char IdiomaMensajes() { return idiomaMensajes; }

const std::string& DirectorioMensajes() { return directorioMensajes; }

std::string PrimeraPalabra(const std::string& t) {
  const size_t blanco = t.find(' ');
  return blanco == std::string::npos ? t : t.substr(0, blanco);
}

CDlgMensaje::CDlgMensaje(CEntorno& entorno_, CBaseDatos* base_datos)
    : entorno(entorno_), baseDatos(base_datos) {
  if (baseDatos == nullptr) {
    baseDatosPropia = std::make_unique<CBaseDatos>(entorno);
    baseDatos = baseDatosPropia.get();
  }
  // The directory is read here: a later FijarDirectorioMensajes does not reach a database that is
  // already configured.
  if (!baseDatos->EstaConfigurada()) baseDatos->Configurar(directorioMensajes, 0, 1, "");
}

CDlgMensaje::~CDlgMensaje() = default;

bool CDlgMensaje::CargarMensaje(const std::string& clave_, bool solo_textos) {
  if (clave_.empty()) return false;
  // The table is searched with keys of exactly seven characters, so a longer key is cut and a
  // shorter one padded: "WIN055" becomes "WIN055 ".
  std::string clave = clave_.substr(0, 7);
  clave.resize(7, ' ');

  std::string nombre = "ERRORESX";
  nombre[7] = idiomaMensajes;
  CTabla tabla(*baseDatos, nombre);
  if (!tabla.Buscar(clave, 0, "CLAVE", 0)) {
    tabla.Cerrar();
    return false;
  }

  char coderror[52];
  char titu[255];
  char textError[255];
  char textBotone[255];
  int32_t numbotones = 0;
  tabla.LeerCampo("coderror", coderror, TIPO_TEXTO, sizeof coderror);
  // The buffers start uninitialised, so a text is taken only when LeerCampo succeeds; otherwise
  // the member keeps what it had.
  if (tabla.LeerCampo("TituError", titu, TIPO_TEXTO, sizeof titu)) titulo = PrimeraPalabra(titu);
  if (tabla.LeerCampo("TextError", textError, TIPO_TEXTO, sizeof textError)) {
    const std::string t = SinBlancosFinales(textError);
    if (!t.empty()) texto = t;
  }
  tabla.LeerCampo("numbotones", &numbotones, TIPO_LARGO, sizeof numbotones);
  std::string nombres;
  if (tabla.LeerCampo("TextBotone", textBotone, TIPO_TEXTO, sizeof textBotone))
    nombres = PrimeraPalabra(textBotone);

  if (!solo_textos) {
    // Two names come joined by "@", as in "ACEPTAR@CANCELAR". With any other count the last
    // character is dropped and the rest taken as one name, so "ACEPTAR@" gives ACEPTAR.
    if (numbotones == 2) {
      const size_t arroba = nombres.find('@');
      if (arroba == std::string::npos) {
        BotonPorNombre(nombres);
      } else {
        BotonPorNombre(nombres.substr(0, arroba));
        BotonPorNombre(nombres.substr(arroba + 1));
      }
    } else if (!nombres.empty()) {
      BotonPorNombre(nombres.substr(0, nombres.size() - 1));
    }
  }
  tabla.Cerrar();
  return true;
}

void CDlgMensaje::BotonPorNombre(const std::string& nombre_) {
  const std::string nombre = nombre_ == "VERIFICAR" ? "CORREGIR" : nombre_;
  for (const CBoton& boton : kBotones) {
    if (MayusculasCp1252(entorno.Cadena(boton.cadena)) == nombre) {
      // Bits are added and never cleared here, which lets two calls build a pair; a name that
      // matches no label adds nothing.
      botones |= boton.bit;
      return;
    }
  }
}

int CDlgMensaje::Mostrar(const std::string& clave, Icono icono, const std::string& extra) {
  if (mostrando) return resultado;
  if (!clave.empty()) {
    if (!CargarMensaje(clave, false)) {
      texto = extra.empty() ? clave : extra;
      botones = BOTON_ACEPTAR;
    } else if (!extra.empty()) {
      // The catalogue's text is data: only its first "%s" takes the extra text, and nothing in
      // it is ever read as a format.
      const size_t hueco = texto.find("%s");
      if (hueco != std::string::npos) {
        texto.replace(hueco, 2, extra);
      } else {
        texto += " " + extra;
      }
    }
  } else if (!extra.empty()) {
    texto = extra;
    botones = BOTON_ACEPTAR;
  }
  return Presentar(clave, icono);
}

int CDlgMensaje::MostrarCon(const std::string& clave, Icono icono,
                            std::initializer_list<CArgumento> argumentos) {
  if (mostrando) return resultado;
  if (CargarMensaje(clave, false)) {
    texto = RellenarTexto(texto, argumentos);
  } else {
    texto = clave;
    for (const CArgumento& a : argumentos)
      texto += " " + (a.esNumero ? std::to_string(a.numero) : a.texto);
    botones = BOTON_ACEPTAR;
  }
  return Presentar(clave, icono);
}

int CDlgMensaje::Presentar(const std::string& clave, Icono icono) {
  CMensajeCompuesto mensaje;
  if (!clave.empty()) {
    mensaje.clave = clave.substr(0, 7);
    mensaje.clave.resize(7, ' ');
  }
  mensaje.titulo = titulo;
  mensaje.texto = texto;
  mensaje.icono = icono;
  mensaje.botones = botones;

  // Raised only around the call, so a message requested while PresentarMensaje runs returns at
  // once with its own object's resultado, -1 in a new one.
  mostrando = true;
  resultado = entorno.PresentarMensaje(mensaje);
  mostrando = false;
  return resultado;
}
