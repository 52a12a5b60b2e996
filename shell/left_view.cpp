#include "shell/left_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QValidator>
#include <algorithm>

#include "document/doc.h"
#include "grid/texto.h"
#include "shell/entorno_qt.h"
#include "shell/iconos.h"
#include "shell/menus.h"
#include "store/mensaje.h"
#include "store/recursos.h"

namespace {

constexpr int kRolCandado = Qt::UserRole + 1;

// The holder name of an item's label, as the document holds it.
std::string Nombre(const QTreeWidgetItem* item) {
  std::string nombre;
  if (item) ACp1252(item->text(0), &nombre);
  return nombre;
}

// The tree's selection model asks the view before the current item moves, so that a holder
// another copy holds is never selected (the Windows tree's "selection changing" notice).
class CSeleccionTitulares : public QItemSelectionModel {
 public:
  CSeleccionTitulares(QAbstractItemModel* modelo, CLeftView* vista_)
      : QItemSelectionModel(modelo, vista_), vista(vista_) {}

  void setCurrentIndex(const QModelIndex& indice, SelectionFlags orden) override {
    if (indice != currentIndex() && !vista->PuedeCambiar(indice)) return;
    QItemSelectionModel::setCurrentIndex(indice, orden);
  }
  void select(const QModelIndex& indice, SelectionFlags orden) override {
    if (Ajena(indice)) return;
    QItemSelectionModel::select(indice, orden);
  }
  void select(const QItemSelection& seleccion, SelectionFlags orden) override {
    for (const QModelIndex& i : seleccion.indexes())
      if (Ajena(i)) return;
    QItemSelectionModel::select(seleccion, orden);
  }

 private:
  // A selection of another row than the current one: the move to it was refused.
  bool Ajena(const QModelIndex& i) const {
    return i.isValid() && currentIndex().isValid() &&
           (i.row() != currentIndex().row() || i.parent() != currentIndex().parent());
  }
  CLeftView* vista;
};

class CValidadorNombre : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& texto, int&) const override {
    return CabeEnCp1252(texto) ? Acceptable : Invalid;
  }
};

}  // namespace

// The label editor: at most the width of the holder-name field, so a name is never cut on disk,
// and only characters the tables can hold. The end of the edit goes through the view's rules.
class CDelegadoTitular : public QStyledItemDelegate {
 public:
  explicit CDelegadoTitular(CLeftView* vista_) : QStyledItemDelegate(vista_), vista(vista_) {}

  QWidget* createEditor(QWidget* padre, const QStyleOptionViewItem& opcion,
                        const QModelIndex& indice) const override {
    auto* editor =
        qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(padre, opcion, indice));
    if (editor) {
      // The field's declared width, as the document read it from CARTERAS.
      editor->setMaxLength(vista->doc.AnchoCartera());
      editor->setValidator(new CValidadorNombre(editor));
    }
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& indice) const override {
    QStyledItemDelegate::setEditorData(editor, indice);
    if (auto* linea = qobject_cast<QLineEdit*>(editor)) {
      // All of it selected, so typing replaces it, but shown from its start: the cursor at the
      // beginning, where a long name's first words are. The view selects the whole text after
      // this, with the cursor at the end; this comes after it.
      QTimer::singleShot(0, linea, [linea] {
        const int n = static_cast<int>(linea->text().size());
        linea->setSelection(n, -n);
      });
    }
  }
  void setModelData(QWidget* editor, QAbstractItemModel*,
                    const QModelIndex& indice) const override {
    auto* linea = qobject_cast<QLineEdit*>(editor);
    QTreeWidgetItem* item = vista->itemFromIndex(indice);
    if (linea && item) vista->TerminarEdicion(item, linea->text());
  }

 private:
  CLeftView* vista;
};

CLeftView::CLeftView(CEntornoQt& entorno_, CDoc& doc_, QWidget* padre)
    : QTreeWidget(padre), entorno(entorno_), doc(doc_) {
  doc.AnadirVista(this);
  // QTreeWidget ties its currentItemChanged to the selection model it made itself, so the
  // replacement's own signal is the one to follow.
  auto* seleccion = new CSeleccionTitulares(model(), this);
  setSelectionModel(seleccion);
  connect(seleccion, &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& actual, const QModelIndex&) {
            SeleccionCambiada(itemFromIndex(actual));
          });
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (item != raiz) return;
    raiz->setIcon(0, IconoRaiz(true));
    for (int i = 0; i < raiz->childCount(); ++i) {
      QTreeWidgetItem* hijo = raiz->child(i);
      // Items found free keep the overlay they have.
      if (doc.TitularBloqueado(Nombre(hijo))) PonerCandado(hijo, true);
    }
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    if (item == raiz) raiz->setIcon(0, IconoRaiz(false));
  });
}

CLeftView::~CLeftView() { doc.QuitarVista(this); }

QString CLeftView::Etiqueta(const QTreeWidgetItem* item) const {
  return item ? item->text(0) : QString();
}

void CLeftView::ActualizacionInicial(const std::function<void()>& aplicar_idioma) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  setItemDelegate(new CDelegadoTitular(this));
  setContextMenuPolicy(Qt::DefaultContextMenu);

  sinPreguntar = true;
  raiz = new QTreeWidgetItem(this, QStringList{QStringLiteral("Titulares")});
  raiz->setIcon(0, IconoRaiz(false));
  raiz->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  setCurrentItem(raiz);
  sinPreguntar = false;
  doc.CargarTitulares(false);
  ConstruirMenusEmergentes();
  if (aplicar_idioma) aplicar_idioma();
}

QTreeWidgetItem* CLeftView::AnadirTitular(const QString& nombre) {
  auto* item = new QTreeWidgetItem(raiz, QStringList{nombre});
  // The pane is narrow: the whole name shows when the pointer rests on it.
  item->setToolTip(0, nombre);
  item->setIcon(0, IconoTitular(false));
  item->setData(0, kRolCandado, false);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
  return item;
}

void CLeftView::PonerCandado(QTreeWidgetItem* item, bool candado) {
  if (!item || item == raiz) return;
  item->setData(0, kRolCandado, candado);
  item->setIcon(0, IconoTitular(candado));
}

bool CLeftView::TieneCandado(const QTreeWidgetItem* item) const {
  return item && item->data(0, kRolCandado).toBool();
}

QTreeWidgetItem* CLeftView::BuscarItem(const QString& nombre) const {
  // Depth first from the root, as the Windows tree is walked.
  std::function<QTreeWidgetItem*(QTreeWidgetItem*)> buscar =
      [&](QTreeWidgetItem* item) -> QTreeWidgetItem* {
    if (item->text(0) == nombre) return item;
    for (int i = 0; i < item->childCount(); ++i)
      if (QTreeWidgetItem* hallado = buscar(item->child(i))) return hallado;
    return nullptr;
  };
  return raiz ? buscar(raiz) : nullptr;
}

void CLeftView::QuitarItem(QTreeWidgetItem* item) {
  if (!item || item == raiz) return;
  if (item == itemDerecho) itemDerecho = nullptr;
  if (currentItem() == item) {
    // The holder is gone from the list: the tree takes the root back without releasing what
    // no longer exists, and shows no holder.
    sinPreguntar = true;
    setCurrentItem(raiz);
    sinPreguntar = false;
    doc.SeleccionarTitular("");
  }
  sinPreguntar = true;
  delete item;
  sinPreguntar = false;
  if (raiz->childCount() == 0) raiz->setIcon(0, IconoRaiz(false));
}

void CLeftView::Actualizar(int aviso, const void* objeto) {
  if (!raiz) return;
  switch (aviso) {
    case AVISO_TITULAR_CREADO:
    case AVISO_TITULAR_CARGADO: {
      const auto* cartera = static_cast<const CCartera*>(objeto);
      if (!cartera) return;
      QTreeWidgetItem* item = AnadirTitular(DesdeCp1252(cartera->nombre));
      if (aviso == AVISO_TITULAR_CREADO) {
        setCurrentItem(item);
        if (currentItem() == item) {
          expandItem(raiz);
          scrollToItem(item);
          setFocus();
          editItem(item, 0);
        }
      }
      break;
    }
    case AVISO_TITULAR_BORRADO: {
      const auto* cartera = static_cast<const CCartera*>(objeto);
      if (cartera) QuitarItem(BuscarItem(DesdeCp1252(cartera->nombre)));
      break;
    }
    case AVISO_TITULARES_RECARGADOS:
      if (preguntando) {
        // Items must not go while the selection model is asking about one of them.
        if (!sincronizarLuego) {
          sincronizarLuego = true;
          QTimer::singleShot(0, this, [this] {
            sincronizarLuego = false;
            Sincronizar();
          });
        }
      } else {
        Sincronizar();
      }
      break;
    case AVISO_SELECCIONAR_TITULAR: {
      const auto* cartera = static_cast<const CCartera*>(objeto);
      if (!cartera) return;
      if (QTreeWidgetItem* item = BuscarItem(DesdeCp1252(cartera->nombre))) {
        setCurrentItem(item);
        if (currentItem() == item) scrollToItem(item);
      }
      break;
    }
    case AVISO_CAMBIO_IDIOMA:
      raiz->setText(0, entorno.Texto(61450));
      ConstruirMenusEmergentes();
      break;
    default:
      break;
  }
}

void CLeftView::Sincronizar() {
  QTreeWidgetItem* seleccionado = currentItem();
  const bool editando = state() == QAbstractItemView::EditingState;
  setUpdatesEnabled(false);
  const CMapaTitulares& lista = doc.Titulares();
  for (int i = raiz->childCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* hijo = raiz->child(i);
    if (!lista.Buscar(Nombre(hijo))) QuitarItem(hijo);
  }
  lista.Recorrer([&](const std::string& nombre, const CCartera&) {
    const QString etiqueta = DesdeCp1252(nombre);
    bool hay = false;
    for (int i = 0; i < raiz->childCount() && !hay; ++i) hay = raiz->child(i)->text(0) == etiqueta;
    if (!hay) AnadirTitular(etiqueta);
  });
  setUpdatesEnabled(true);
  if (editando && seleccionado && (seleccionado == raiz || seleccionado->parent() == raiz) &&
      state() != QAbstractItemView::EditingState) {
    if (currentItem() != seleccionado) setCurrentItem(seleccionado);
    if (currentItem() == seleccionado) editItem(seleccionado, 0);
  }
}

bool CLeftView::PuedeCambiar(const QModelIndex& nuevo) {
  if (sinPreguntar || !raiz) return true;
  QTreeWidgetItem* anterior = currentItem();
  QTreeWidgetItem* item = itemFromIndex(nuevo);
  if (!item) return false;
  preguntando = true;
  bool permitido = true;
  if (item == raiz) {
    if (anterior && anterior != raiz) permitido = doc.CerrarTitular(Nombre(anterior));
  } else if (doc.AbrirTitular(Nombre(item))) {
    PonerCandado(item, false);
  } else if (doc.ExisteTitular(Nombre(item))) {
    CDlgMensaje dlg(entorno);
    dlg.Mostrar("KD00004", ICONO_INFORMACION, "");
    PonerCandado(item, true);
    permitido = false;
  } else {
    CDlgMensaje dlg(entorno);
    dlg.Mostrar("KD00002", ICONO_INFORMACION, "");
    // The reload removes the stale item, once the selection model is done with it.
    QTimer::singleShot(0, this, [this] { doc.ActualizarTitulares(); });
    permitido = false;
  }
  preguntando = false;
  return permitido;
}

void CLeftView::SeleccionCambiada(QTreeWidgetItem* actual) {
  if (sinPreguntar || !raiz || !actual) return;
  doc.SeleccionarTitular(actual == raiz ? std::string() : Nombre(actual));
}

bool CLeftView::TerminarEdicion(QTreeWidgetItem* item, const QString& texto) {
  if (!item || item == raiz || texto.isEmpty() || texto == item->text(0)) return false;
  std::string nuevo;
  if (!ACp1252(texto, &nuevo)) return false;
  if (texto != entorno.Texto(126) && !doc.ExisteTitular(nuevo)) {
    const std::string viejo = Nombre(item);
    item->setText(0, texto);
    item->setToolTip(0, texto);
    doc.RenombrarTitular(viejo, nuevo);
    return true;
  }
  CDlgMensaje dlg(entorno);
  dlg.Mostrar("KD00005", ICONO_INFORMACION, "");
  return false;
}

bool CLeftView::HolderSeleccionado() const { return currentItem() && currentItem() != raiz; }

void CLeftView::CambiarNombreSeleccionado() {
  if (!HolderSeleccionado()) return;
  // The editor closes as soon as its window is not the active one. A menu just closed may still
  // be the active window, with nothing (no window manager) to give the activation back: the
  // editor opens once the window is active again.
  if (QApplication::activeWindow() != window()) {
    renombrarAlActivarse = true;
    window()->activateWindow();
    return;
  }
  renombrarAlActivarse = false;
  setFocus(Qt::OtherFocusReason);
  scrollToItem(currentItem());
  editItem(currentItem(), 0);
}

void CLeftView::changeEvent(QEvent* evento) {
  QTreeWidget::changeEvent(evento);
  if (evento->type() == QEvent::ActivationChange && renombrarAlActivarse &&
      QApplication::activeWindow() == window())
    QTimer::singleShot(0, this, [this] {
      if (renombrarAlActivarse) CambiarNombreSeleccionado();
    });
}

int CLeftView::AnchoNecesario() const {
  // The label's place in the pane: the indentation of a holder under the root, the image and its
  // gap, the text, the item's margins, the frame and a vertical scroll bar should one come.
  int texto = 0;
  if (raiz) {
    texto = fontMetrics().horizontalAdvance(raiz->text(0));
    if (raiz->isExpanded())
      for (int i = 0; i < raiz->childCount(); ++i)
        texto = std::max(texto,
                         fontMetrics().horizontalAdvance(raiz->child(i)->text(0)) + indentation());
  }
  const int margenes = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
  return indentation() + iconSize().width() + margenes + texto + 2 * frameWidth() +
         style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void CLeftView::BorrarTitularSeleccionado() {
  if (HolderSeleccionado()) ConfirmarYBorrar(currentItem());
}

void CLeftView::ConfirmarYBorrar(QTreeWidgetItem* item) {
  if (!item || item == raiz) return;
  const std::string nombre = Nombre(item);
  if (!entorno.PreguntarSiNo(RellenarTexto(entorno.Cadena(119), {nombre}))) return;
  doc.BorrarTitular(nombre);
}

void CLeftView::Ordenar() {
  // Taking the items out moves the selection off the current holder; it comes back to it after,
  // without the holder being released or opened again in between.
  QTreeWidgetItem* actual = currentItem();
  sinPreguntar = true;
  QList<QTreeWidgetItem*> hijos = raiz->takeChildren();
  std::stable_sort(hijos.begin(), hijos.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return QString::compare(a->text(0), b->text(0), Qt::CaseInsensitive) < 0;
  });
  raiz->addChildren(hijos);
  if (actual) setCurrentItem(actual);
  sinPreguntar = false;
}

void CLeftView::ConstruirMenusEmergentes() {
  delete menuTitular;
  delete menuRaiz;
  menuTitular = new QMenu(this);
  menuRaiz = new QMenu(this);
  const std::vector<CElementoMenu> submenus =
      LeerMenu(entorno.Recursos().Recurso(formato_rkd::kTipoMenu, 178));
  for (size_t s = 0; s < submenus.size() && s < 2; ++s) {
    QMenu* menu = s == 0 ? menuTitular : menuRaiz;
    for (const CElementoMenu& e : submenus[s].hijos) {
      if (e.clase == CElementoMenu::SEPARADOR) {
        menu->addSeparator();
      } else if (e.clase == CElementoMenu::ORDEN) {
        QAction* accion = menu->addAction(e.texto);
        accion->setData(e.id);
        const int id = e.id;
        connect(accion, &QAction::triggered, this, [this, id] { OrdenEmergente(id); });
      }
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { PrepararMenuEmergente(menu); });
  }
}

void CLeftView::PrepararMenuEmergente(QMenu* menu) {
  const QList<QAction*> acciones = menu->actions();
  if (acciones.isEmpty() || acciones.front()->data().toInt() != 57600) return;
  const bool abierta = raiz->isExpanded();
  for (QAction* a : acciones) {
    switch (a->data().toInt()) {
      case 57600:
        a->setEnabled(doc.NumeroTitulares() < entorno.Configuracion().MaximoTitulares());
        break;
      case 32791:
        a->setEnabled(!abierta);
        break;
      case 32792:
      case 32795:
        a->setEnabled(abierta);
        break;
      default:
        break;
    }
  }
}

void CLeftView::OrdenEmergente(int id) {
  QTreeWidgetItem* item = itemDerecho;
  switch (id) {
    case 32789:
      if (item) setCurrentItem(item);
      break;
    case 32794:
      ConfirmarYBorrar(item);
      break;
    case 32787:
      if (item) {
        setCurrentItem(item);
        if (currentItem() == item) editItem(item, 0);
      }
      break;
    case 57600:
      // The menu greys it at the limit; a stale menu must not pass it either.
      if (doc.NumeroTitulares() < entorno.Configuracion().MaximoTitulares()) doc.NuevoTitular();
      break;
    case 32791:
      raiz->setIcon(0, IconoRaiz(true));
      expandItem(raiz);
      break;
    case 32792:
      setCurrentItem(raiz);
      raiz->setIcon(0, IconoRaiz(false));
      collapseItem(raiz);
      break;
    case 32795:
      Ordenar();
      break;
    default:
      break;
  }
}

void CLeftView::AbrirMenuEmergente(QTreeWidgetItem* item) {
  if (!item) return;
  itemDerecho = item;
  QMenu* menu = item == raiz ? menuRaiz : menuTitular;
  if (!menu) return;
  // At the top right corner of the item's label.
  const QRect r = visualItemRect(item);
  const int ancho = fontMetrics().horizontalAdvance(item->text(0));
  const QPoint esquina(r.left() + iconSize().width() + 6 + ancho, r.top());
  menu->popup(viewport()->mapToGlobal(esquina));
}

void CLeftView::contextMenuEvent(QContextMenuEvent* evento) {
  QTreeWidgetItem* item =
      evento->reason() == QContextMenuEvent::Mouse ? itemAt(evento->pos()) : currentItem();
  if (!item) return;
  AbrirMenuEmergente(item);
  evento->accept();
}

void CLeftView::mousePressEvent(QMouseEvent* evento) {
  // The right button only opens the pop-up menu (on the item under it): the selection stays,
  // so no holder is closed or opened by it.
  if (evento->button() == Qt::RightButton) {
    evento->accept();
    return;
  }
  QTreeWidget::mousePressEvent(evento);
}

void CLeftView::keyPressEvent(QKeyEvent* evento) {
  // The root label is never edited.
  if (evento->key() == Qt::Key_F2 && currentItem() == raiz) return;
  QTreeWidget::keyPressEvent(evento);
}
