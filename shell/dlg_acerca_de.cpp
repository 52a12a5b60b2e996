/*
 * Lays out the About box as labels at fixed dialog-unit positions and paints its title straight
 * onto the dialog. The constructor fills the text labels from the string resources and records
 * labels by id in controles; LeerVersion then overwrites some of them through that map, so it has
 * to run after they exist. Its result, kept in hayVersion, decides the title's font and whether
 * the links get addresses of their own.
 */
#include "shell/dlg_acerca_de.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <array>

#include "grid/texto.h"
#include "shell/apoyo_dialogos.h"
#include "shell/enlace.h"
#include "shell/mapas_bits.h"
#include "store/configuracion.h"
#include "store/entorno.h"
#include "store/recursos.h"

namespace {

struct CControl {
  int id;
  int cadena;  // template text
  int x, y, ancho, alto;
  // A hidden label still holds its text: Titulo reads 1083 that way, so the three hidden rows can
  // share one rectangle.
  bool visible;
};
constexpr std::array<CControl, 7> kTextos = {{{1083, 22201, 80, 4, 120, 10, false},
                                              {1028, 22202, 80, 4, 120, 10, false},
                                              {1038, 22203, 80, 4, 120, 10, false},
                                              {1041, 22204, 78, 40, 190, 10, true},
                                              {1029, 22205, 78, 52, 190, 10, true},
                                              {1026, 22207, 112, 64, 30, 10, true},
                                              {1042, 22209, 78, 78, 190, 20, true}}};

// The version values the library carries, as strings, and the control each one replaces.
struct CValorVersion {
  const char* nombre;
  int cadena;
  // Must be an id of kTextos: LeerVersion uses the map entry without a null check.
  int control;
};
constexpr std::array<CValorVersion, 5> kVersion = {{{"ProductVersion", 22220, 1026},
                                                    {"FileDescription", 22221, 1028},
                                                    {"LegalCopyright", 22222, 1041},
                                                    {"ProductName", 22223, 1083},
                                                    {"PrivateBuild", 22224, 1029}}};

constexpr int kLargoTitulo = 22;

}  // namespace

CDlgAcercaDe::CDlgAcercaDe(CEntorno& entorno_, QWidget* padre) : QDialog(padre), entorno(entorno_) {
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  const QFont f = font();
  setWindowTitle(TextoRecurso(entorno, 22200));
  for (const CControl& c : kTextos) {
    auto* l = new QLabel(TextoRecurso(entorno, c.cadena), this);
    l->setGeometry(RectUnidades(f, c.x, c.y, c.ancho, c.alto));
    // Only a row taller than one 10-unit line wraps: here 1042, with its 20 units.
    l->setWordWrap(c.alto > 10);
    l->setVisible(c.visible);
    controles[c.id] = l;
  }
  // Three labels form one line: this one spans 78 to 112, control 1026 runs from 112 to 142, and
  // the next starts at 144.
  auto* version = new QLabel(TextoRecurso(entorno, 22206), this);
  version->setGeometry(RectUnidades(f, 78, 64, 34, 10));
  auto* plataforma = new QLabel(TextoRecurso(entorno, 22208), this);
  plataforma->setGeometry(RectUnidades(f, 144, 64, 60, 10));

  auto* logo = new QLabel(this);
  logo->setPixmap(MapaDeBits(QStringLiteral("IDB_LOGO1")));
  logo->setGeometry(RectUnidades(f, 10, 40, 60, 50));
  logo->setAlignment(Qt::AlignCenter);
  controles[1057] = logo;

  // Made before the emblem and the links, which lie inside it: later siblings stack on top.
  auto* marco = new QFrame(this);
  marco->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  marco->setGeometry(RectUnidades(f, 7, 104, 261, 48));
  auto* emblema = new QLabel(this);
  emblema->setPixmap(MapaDeBits(QStringLiteral("195")));
  emblema->setGeometry(RectUnidades(f, 222, 109, 40, 38));
  emblema->setAlignment(Qt::AlignCenter);
  controles[1037] = emblema;

  correo = new CEnlace(entorno, this);
  correo->setText(TextoRecurso(entorno, 22210));
  correo->move(UnidadesX(f, 18), UnidadesY(f, 114));
  web = new CEnlace(entorno, this);
  web->setText(TextoRecurso(entorno, 22211));
  web->move(UnidadesX(f, 18), UnidadesY(f, 132));

  auto* aceptar = new QPushButton(TextoRecurso(entorno, 22212), this);
  aceptar->setGeometry(RectUnidades(f, 112, 160, 50, 14));
  aceptar->setDefault(true);
  AjustarBoton(aceptar);
  connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
  setFixedSize(UnidadesX(f, 275), UnidadesY(f, 180));

  hayVersion = LeerVersion();
  if (hayVersion) {
    correo->FijarDireccion(TextoRecurso(entorno, 61448));
    web->FijarDireccion(TextoRecurso(entorno, 61449));
    for (CEnlace* e : {correo, web}) {
      e->FijarSubrayado(true);
      e->FijarCursor(Qt::PointingHandCursor);
    }
    fuenteTitulo = QFont(QStringLiteral("Verdana"));
    // In pixels, so the title keeps this size whatever the dialog's font, unlike the layout around
    // it.
    fuenteTitulo.setPixelSize(25);
    fuenteTitulo.setBold(true);
    fuenteTitulo.setItalic(true);
    fuenteTitulo.setUnderline(false);
  }
  // Without version data the links keep their captions as addresses, and the title is painted
  // in the dialog's own font.
  correo->Adjuntar();
  web->Adjuntar();
  EncajarEnPantalla(this);
}

// Loads the current language's library into a resource object of its own and copies the strings
// found there over the labels. True when at least one was replaced; a label whose string is
// lacking keeps its template text, so both kinds can appear together.
bool CDlgAcercaDe::LeerVersion() {
  CConfiguracion& cfg = entorno.Configuracion();
  std::string nombre = "RKD99W_X.DLL";
  // Index 7 is the X: a language letter E gives RKD99W_E.DLL.
  nombre[7] = cfg.IdiomaActual();
  CRecursos biblioteca;
  if (!biblioteca.CargarBiblioteca(cfg.DirectorioLocal() + nombre)) return false;
  bool alguno = false;
  for (const CValorVersion& v : kVersion) {
    if (!biblioteca.EnBiblioteca(v.cadena)) continue;
    controles[v.control]->setText(DesdeCp1252(biblioteca.Cadena(v.cadena)));
    alguno = true;
  }
  return alguno;
}

QLabel* CDlgAcercaDe::Control(int id) const {
  const auto it = controles.find(id);
  return it == controles.end() ? nullptr : it->second;
}

// Relies on the constructor having registered 1083, as at() throws otherwise.
QString CDlgAcercaDe::Titulo() const { return controles.at(1083)->text().left(kLargoTitulo); }

void CDlgAcercaDe::paintEvent(QPaintEvent* evento) {
  QDialog::paintEvent(evento);
  QPainter p(this);
  p.setFont(hayVersion ? fuenteTitulo : font());
  const QString titulo = Titulo();
  // The full width centres the title; the 10 is in pixels, and the height follows the font just
  // set.
  const QRect caja(0, 10, width(), p.fontMetrics().height());
  // A single & is not drawn but underlines the next letter: A&B shows as AB.
  const int banderas = Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic;
  // Embossed, as disabled text is drawn: a light copy one pixel down and right, the dark on top.
  p.setPen(palette().color(QPalette::Light));
  p.drawText(caja.translated(1, 1), banderas, titulo);
  p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
  p.drawText(caja, banderas, titulo);
}
