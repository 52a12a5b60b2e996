#pragma once
// CEntornoQt is the desktop program's CEntorno: catalogue messages drawn by CDlgMensaje's dialog,
// plain boxes and questions as modal Qt boxes over the main window, the wait cursor, the
// reorganisation's progress window, the two find dialogs, and the strings of the loaded language
// library. The application owns it and
// loads its language (CAplicacion::CargarRecursosIdioma). Interface thread only.
//
// Tests answer the dialogs through the al* functions; every message, box and question is
// recorded either way, so a test can tell which key the user saw.

#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/recursos.h"

class CDoc;
class CDlgProgreso;
class QWidget;

class CEntornoQt : public CEntorno {
 public:
  explicit CEntornoQt(const std::string& ruta_ini);
  ~CEntornoQt() override;

  int PresentarMensaje(const CMensajeCompuesto& mensaje) override;
  void CajaMensaje(const std::string& texto, Icono icono) override;
  bool PreguntarSiNo(const std::string& texto) override;
  void CursorEspera(bool activo) override;
  void IniciarProgreso(const std::string& tabla) override;
  void AvanzarProgreso(int posicion) override;
  void TerminarProgreso() override;
  bool ElegirTitular(std::string* nombre) override;
  bool ElegirOperacion(std::string* clave) override;
  std::string Cadena(int numero) override { return recursos.Cadena(numero); }
  CConfiguracion& Configuracion() override { return configuracion; }

  CRecursos& Recursos() { return recursos; }
  // String `numero` of the current language, ready for a widget.
  QString Texto(int numero);

  // The document the find dialogs offer choices from, and the window dialogs open over.
  void FijarDocumento(CDoc* doc_) { doc = doc_; }
  void FijarVentana(QWidget* ventana_) { ventana = ventana_; }
  QWidget* Ventana() const { return ventana; }

  // Tests: when set, called (after the record) instead of showing the dialog.
  std::function<int(const CMensajeCompuesto&)> alPresentar;
  std::function<bool(const std::string&)> alPreguntar;
  std::function<void(const std::string&)> alCaja;

  std::vector<CMensajeCompuesto> mensajes;
  std::vector<std::string> cajas;
  std::vector<std::string> preguntas;
  // The keys of the messages shown, in order.
  std::vector<std::string> Claves() const;

 private:
  CConfiguracion configuracion;
  CRecursos recursos;
  CDoc* doc = nullptr;
  QPointer<QWidget> ventana;
  // Child of the main window once there is one; deleted with it or here, whichever comes first.
  QPointer<CDlgProgreso> progreso;
};
