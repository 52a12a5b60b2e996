#include "shell/dlg_introduccion.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>

#include "shell/apoyo_dialogos.h"
#include "shell/texto_desplazable.h"

namespace {
constexpr int kTextoIntroduccion = 22110;  // the lines of the language, separated by "|"
}

CDlgIntroduccion::CDlgIntroduccion(CEntorno& entorno, QWidget* padre) : QDialog(padre) {
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  QFont arial(QStringLiteral("Arial"));
  arial.setPointSize(8);
  setFont(arial);
  const QFont f = font();
  setWindowTitle(TextoRecurso(entorno, 22100));
  marco = new QGroupBox(this);
  marco->setGeometry(RectUnidades(f, 3, 1, 391, 198));
  texto = new CTextoDesplazable(this);
  texto->setObjectName(QStringLiteral("texto1023"));
  texto->setGeometry(RectUnidades(f, 6, 7, 385, 188));
  casilla = new QCheckBox(TextoRecurso(entorno, 22101), this);
  casilla->setGeometry(RectUnidades(f, 8, 203, 250, 10));
  aceptar = new QPushButton(TextoRecurso(entorno, 22102), this);
  aceptar->setGeometry(RectUnidades(f, 340, 201, 50, 14));
  aceptar->setDefault(true);
  AjustarBoton(aceptar);
  connect(aceptar, &QPushButton::clicked, this, &CDlgIntroduccion::accept);
  setFixedSize(UnidadesX(f, 397), UnidadesY(f, 219));

  texto->FijarTexto(TextoRecurso(entorno, kTextoIntroduccion), QLatin1Char('|'));
  // The lines are drawn in fixed pixel sizes while the layout grows with the dialog's font, so
  // the widest line of a language can be wider than the area laid out for it: the area, its
  // frame and the dialog then widen together (the button keeping its place at the right) so
  // that the column never has to cut a line.
  const int ancho = texto->AnchoNecesario() + 2 * UnidadesX(f, 5);
  if (const int extra = ancho - texto->width(); extra > 0) {
    texto->resize(texto->width() + extra, texto->height());
    marco->resize(marco->width() + extra, marco->height());
    aceptar->move(aceptar->x() + extra, aceptar->y());
    setFixedSize(width() + extra, height());
  }
  texto->FijarVelocidad(2);
  texto->FijarColor(0, QColor(192, 192, 192));
  texto->FijarImagenesTransparentes(true);
  texto->Iniciar();
  EncajarEnPantalla(this);
}

void CDlgIntroduccion::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  if (const QScreen* pantalla = screen()) {
    const QRect r = pantalla->geometry();
    move(r.x() + r.width() / 2 - width() / 2, r.y() + r.height() / 2 - height() / 2);
  }
}

void CDlgIntroduccion::accept() {
  noVolverAMostrar = casilla->isChecked();
  QDialog::accept();
}
