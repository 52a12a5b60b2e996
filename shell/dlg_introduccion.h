#pragma once
// CDlgIntroduccion, the introduction screen shown at start-up before the main window (unless the
// user switched it off): the endlessly scrolling text of the interface language in a frame, the
// check box "No volver a mostrar ..." and "Aceptar". Run modally by the start-up
// (MostrarIntroduccion), which reads the check box value after an OK. Interface thread only.

#include <QDialog>

class CEntorno;
class CTextoDesplazable;
class QCheckBox;
class QGroupBox;
class QPushButton;

class CDlgIntroduccion : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgIntroduccion(CEntorno& entorno, QWidget* padre = nullptr);

  // The check box value, taken over when the dialog closed with "Aceptar" (false until then).
  bool NoVolverAMostrar() const { return noVolverAMostrar; }

  CTextoDesplazable* Texto() const { return texto; }
  QCheckBox* Casilla() const { return casilla; }
  QPushButton* BotonAceptar() const { return aceptar; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* evento) override;

 private:
  CTextoDesplazable* texto = nullptr;
  QGroupBox* marco = nullptr;
  QCheckBox* casilla = nullptr;
  QPushButton* aceptar = nullptr;
  bool noVolverAMostrar = false;
};
