#pragma once
// CTextoDesplazable, a control that scrolls a styled text upwards for ever: one line per band as
// high as its font, styled by its last character (tab red, line feed yellow, carriage return
// cyan, "^" a picture named by the text before it, anything else white), in a column as wide as
// the widest line met during the first pass, centred. Every tick of its timer moves an off-screen
// image of the whole control up by one pixel and draws what entered; painting only copies that
// image, and the background is never erased apart from it, so nothing flickers. Owned by its
// dialog; interface thread only.

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class CTextoDesplazable : public QWidget {
  Q_OBJECT
 public:
  explicit CTextoDesplazable(QWidget* padre = nullptr);

  // Splits `texto` at every `separador` into the lines (consecutive separators give empty lines);
  // the current line becomes the first.
  void FijarTexto(const QString& texto, QChar separador);
  // Makes `indice` (0..2) the speed in use; a period other than 0 replaces the one stored there.
  void FijarVelocidad(int indice, int periodo = 0);
  // 0 the background, 1 tab lines, 2 line-feed lines, 3 carriage-return lines, 4 unmarked lines.
  void FijarColor(int indice, QColor color);
  // With transparent pictures, their light grey (192, 192, 192) pixels are not drawn.
  void FijarImagenesTransparentes(bool transparentes);
  // Where the pictures come from (the program's bitmaps unless a test says otherwise); a null
  // pixmap means the picture does not load and its line shows its own text.
  using CCargadorMapas = std::function<QPixmap(const QString& nombre)>;
  void FijarCargadorMapas(CCargadorMapas cargador);
  // Starts the timer with the period in use from the first line. False when there are no lines.
  bool Iniciar();

  // One tick of the timer (the timer calls it; tests step with it).
  void Avanzar();

  // State, for tests.
  int Periodo() const { return periodos[static_cast<size_t>(velocidad)]; }
  bool EnMarcha() const { return reloj.isActive(); }
  int AnchoColumna() const { return anchoColumna; }
  bool PrimeraPasada() const { return primeraPasada; }
  const QString& TextoActual() const { return textoActual; }
  bool ImagenEnCurso() const { return !imagen.isNull(); }
  const QImage& ImagenFueraDePantalla() const { return fuera; }
  QRect Columna() const;
  const QStringList& Lineas() const { return lineas; }

 protected:
  void timerEvent(QTimerEvent* evento) override;
  void paintEvent(QPaintEvent* evento) override;

 private:
  struct CEstilo {
    QFont fuente;
    QColor color;
    bool imagen = false;
  };
  CEstilo Estilo(const QString& linea) const;
  void Ensanchar(int ancho);

  QStringList lineas;
  int siguiente = 0;  // index of the line the next band takes
  QString textoActual;
  QColor fondo = QColor(0, 0, 0);
  std::array<QColor, 4> colores = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 255),
                                   QColor(255, 255, 255)};
  std::array<int, 3> periodos = {70, 30, 10};
  int velocidad = 1;
  int contadorBanda = 1;
  int altoBanda = 15;
  int mostrados = 0;
  bool primeraPasada = true;
  bool medir = false;
  int anchoColumna = 0;
  QPixmap imagen;  // the picture in progress
  int imagenIzquierda = 0;
  bool transparentes = false;
  bool imagenProbada = false;  // the current line's picture was looked for
  QImage fuera;
  QBasicTimer reloj;
  CCargadorMapas cargador;
};
