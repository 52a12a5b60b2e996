#pragma once
// CLeftView is the left pane of the main window: the root "Titulares" and one item per holder of
// the document's holder list. Selecting a holder opens it under its portfolio lock and makes it
// current; a holder another copy holds shows a padlock and the selection does not move. Holders
// are also created, renamed (in place, limited to the width of the holder-name field), sorted
// and deleted here. The document is the truth: the tree follows it through the hints of CVista.
// Interface thread.

#include <QTreeWidget>
#include <functional>
#include <map>

#include "document/vista.h"

class CDoc;
class CEntornoQt;
class QMenu;

class CLeftView : public QTreeWidget, public CVista {
  Q_OBJECT
 public:
  CLeftView(CEntornoQt& entorno, CDoc& doc, QWidget* padre);
  ~CLeftView() override;

  // Once, before the main window is first shown: root, image list, the holders loaded beneath
  // the collapsed root, then the language applied through `aplicar_idioma`.
  void ActualizacionInicial(const std::function<void()>& aplicar_idioma);
  void Actualizar(int aviso, const void* objeto) override;

  // Command 57601: deletes the selected holder after the user confirms.
  void BorrarTitularSeleccionado();
  // For the enabling of 57601 and 32787: the selected item is a holder, not the root.
  bool HolderSeleccionado() const;
  // Archivo > "Cambiar el nombre del titular" (F2 in the tree): the selected holder's label
  // editor.
  void CambiarNombreSeleccionado();
  // The pane's width that shows every label whole (holders only while the root is expanded).
  int AnchoNecesario() const;

  QTreeWidgetItem* Raiz() const { return raiz; }
  // The first item, depth first from the root, whose whole label equals nombre (exact).
  QTreeWidgetItem* BuscarItem(const QString& nombre) const;
  bool TieneCandado(const QTreeWidgetItem* item) const;
  // The pop-up menus of menu 178 (0 over a holder, 1 over the root), as built for the current
  // language, and the one opened last (tests drive them).
  QMenu* MenuEmergente(int submenu) const { return submenu == 0 ? menuTitular : menuRaiz; }
  // Opens the pop-up menu for `item` as a right click on it would (without changing the
  // selection); returns the action chosen, or null.
  void AbrirMenuEmergente(QTreeWidgetItem* item);
  // Before a pop-up opens: the greying of the root menu.
  void PrepararMenuEmergente(QMenu* menu);

  // Asked before the current item moves to `nuevo` (the selection model asks): opens or
  // releases the holder, and says whether the move may happen.
  bool PuedeCambiar(const QModelIndex& nuevo);

 protected:
  void contextMenuEvent(QContextMenuEvent* evento) override;
  void keyPressEvent(QKeyEvent* evento) override;
  void mousePressEvent(QMouseEvent* evento) override;
  void changeEvent(QEvent* evento) override;

 private:
  friend class CDelegadoTitular;
  void ConstruirMenusEmergentes();
  QTreeWidgetItem* AnadirTitular(const QString& nombre);
  void PonerCandado(QTreeWidgetItem* item, bool candado);
  void QuitarItem(QTreeWidgetItem* item);
  void Sincronizar();
  void SeleccionCambiada(QTreeWidgetItem* actual);
  // The end of a label edit: true when the new name was taken.
  bool TerminarEdicion(QTreeWidgetItem* item, const QString& texto);
  void ConfirmarYBorrar(QTreeWidgetItem* item);
  void Ordenar();
  void OrdenEmergente(int id);
  QString Etiqueta(const QTreeWidgetItem* item) const;

  CEntornoQt& entorno;
  CDoc& doc;
  QTreeWidgetItem* raiz = nullptr;
  QTreeWidgetItem* itemDerecho = nullptr;
  QMenu* menuTitular = nullptr;
  QMenu* menuRaiz = nullptr;
  // Set while the selection moves under the tree's own control (items removed, the root taken
  // back): the move is not asked about and does not select a holder.
  bool sinPreguntar = false;
  bool preguntando = false;           // inside PuedeCambiar
  bool sincronizarLuego = false;      // a hint -7 came while asking
  bool renombrarAlActivarse = false;  // the label editor waits for the window's activation
};
