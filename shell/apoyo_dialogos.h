#pragma once
// What the drawn dialogs share: the string resources of the current language as QStrings, and
// the dialog units in which their layouts are given (a unit is a quarter of the font's average
// character width across, an eighth of its height down), so a dialog keeps its proportions at
// any font size. Interface thread only.

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class CEntorno;

// String `numero` of the current language of `entorno`, the environment the dialog was given.
QString TextoRecurso(CEntorno& entorno, int numero);

// Dialog units of `fuente` to pixels.
int UnidadesX(const QFont& fuente, int unidades);
int UnidadesY(const QFont& fuente, int unidades);
QRect RectUnidades(const QFont& fuente, int x, int y, int ancho, int alto);

// Opening the help book at a topic is the help window's: the program sets the handler once at
// start-up; until then (tests) a help request does nothing. `tema` is the context number.
#include <functional>
class QWidget;
using CManejadorAyuda = std::function<void(QWidget* padre, int tema)>;
void FijarManejadorAyuda(CManejadorAyuda manejador);
void PedirAyuda(QWidget* padre, int tema);

// Grid widths given in twips for the dialogs' original font (a base unit of 6 pixels across at
// 96 dpi, 15 twips a pixel), in pixels of `fuente`: they grow with the font as the dialog does.
int TwipsEnPantalla(const QFont& fuente, int twips);

// Widens a button laid out in dialog units when its caption needs more room than the layout
// gave it in this style, keeping its centre.
class QPushButton;
void AjustarBoton(QPushButton* boton);

// A dialog laid out at fixed positions can be taller or wider than a small screen, or than a
// large one at a high scale factor. Fitted to `disponible` (the screen's available area, in the
// dialog's logical pixels), a dialog whose frame would not fit gets its controls above the button
// row in a scroll area, the row itself kept below it and always in sight, and becomes resizable up
// to the area. A dialog that fits is left exactly as laid out. Call it last in the constructor.
class QDialog;
void EncajarEnPantalla(QDialog* dialogo, const QRect& disponible);
// The same, on the area of the screen the dialog will open on.
void EncajarEnPantalla(QDialog* dialogo);
// The room a window manager's title bar and borders take around a dialog, kept free when fitting.
QSize MargenMarco();
