#pragma once
// CDlgImportar, the preview of an import file before anything is stored: the file's rows in the
// grid's columns as they would be stored (upper case, dd/mm/yyyy dates, figures with their
// separators), every refused row in red with its reason (the command line's own texts, with
// their line), how many rows would be stored, the encoding found (UTF-8 or Windows-1252) with a
// switch that reads the file again, "&Volver a leer" after the user has fixed the file, and
// "&Importar", enabled only when nothing stops the import. The rules, the store as one change
// and the "already imported" check are the core's (importacion_csv.h); the rows are a model over
// what the core read, never a widget per cell. A large file is read and stored with a bar; Cancel
// while reading leaves nothing, and the store is never cut off half way.
// OrdenImportar is the import command (Ctrl+I) for the main frame. Interface thread only.

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "document/importacion_csv.h"

class CDoc;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressDialog;
class QPushButton;
class QTableView;

// The rows of a preview, one line of the file each.
class CModeloPrevision : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum EColumna { kLinea, kDescripcion, kCodigo, kFecha, kTitulos, kImporte, kMotivo, kColumnas };
  explicit CModeloPrevision(CDoc& doc, QObject* padre = nullptr);
  int rowCount(const QModelIndex& padre = QModelIndex()) const override;
  int columnCount(const QModelIndex& padre = QModelIndex()) const override;
  QVariant data(const QModelIndex& indice, int rol) const override;
  QVariant headerData(int seccion, Qt::Orientation orientacion, int rol) const override;
  // `latin1`: the file was read as Windows-1252 (the refused rows' fields are shown so).
  void Reemplazar(std::vector<CFilaImportada> filas, bool latin1);
  const std::vector<CFilaImportada>& Filas() const { return filas; }
  // The headings again, in the language now loaded.
  void CambioDeIdioma();

 private:
  CDoc& doc;
  std::vector<CFilaImportada> filas;
  bool latin1 = false;
};

class CDlgImportar : public QDialog {
  Q_OBJECT
 public:
  // REQUIRES: doc has a current holder and outlives the dialog. Reads `ruta` at once.
  CDlgImportar(CDoc& doc, const QString& ruta, QWidget* padre);
  ~CDlgImportar() override;

  // Reads the file again in the encoding chosen, nothing stored.
  void Prever();
  // Stores the rows taken (the button "&Importar"); accepts the dialog when they are live.
  void Importar();

  // Rows a file must have (roughly, by its size) before reading and storing show a bar.
  static constexpr qint64 kBytesConProgreso = 200 * 1024;

  bool PuedeImportar() const;
  int64_t Importadas() const { return importadas; }
  ECodificacionImportacion Detectada() const { return detectada; }
  CModeloPrevision* Modelo() const { return modelo; }
  QTableView* Tabla() const { return tabla; }
  QComboBox* Codificacion() const { return codificacion; }
  QLabel* Resumen() const { return resumen; }
  QCheckBox* CasillaRepetir() const { return repetir; }
  QPushButton* BotonImportar() const { return importar; }
  QPushButton* BotonReleer() const { return releer; }
  // Tests: the bar of the reading or of the store, while it is up.
  std::function<void(QProgressDialog*)> alProgreso;

 private:
  void PonerTextos();
  void MostrarResumen();
  QString T(int numero) const;

  CDoc& doc;
  QString ruta;
  CModeloPrevision* modelo = nullptr;
  std::unique_ptr<CImportacion> importacion;
  std::unique_ptr<CPrevisionImportacion> prevision;
  CObjecionImportacion objecion;
  ECodificacionImportacion detectada = ECodificacionImportacion::kUtf8;
  bool leido = false;      // the last reading got to the end of the file
  bool cancelada = false;  // the user stopped it
  QString errorLectura;
  int64_t importadas = 0;
  QLabel* fichero = nullptr;
  QLabel* etiquetaCodificacion = nullptr;
  QComboBox* codificacion = nullptr;
  QLabel* detectadaTexto = nullptr;
  QPushButton* releer = nullptr;
  QTableView* tabla = nullptr;
  QLabel* resumen = nullptr;
  QCheckBox* repetir = nullptr;
  QPushButton* importar = nullptr;
  QPushButton* cancelar = nullptr;
};

// The import command: a file dialog (over `padre`, starting in the folder last imported from, which
// the settings keep), then the preview. Returns how many operations were imported (0: none).
// `elegir`, when set, picks the file instead of the file dialog (tests).
int64_t OrdenImportar(CDoc& doc, QWidget* padre,
                      const std::function<QString(const QString& carpeta)>& elegir = nullptr);
