/*
 * Swaps the application's set of Qt translators for that of another language. The installed ones
 * are owned by one static list, which lets the next call find and remove them.
 */
#include "shell/traducciones_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<QTranslator>>& Instaladas() {
  static std::vector<std::unique_ptr<QTranslator>> instaladas;
  return instaladas;
}

// The catalogues of a language, the fallback first: a translator installed later is asked first.
std::vector<const char*> Catalogos(char letra) {
  switch (letra) {
    case 'c':
    case 'v':
      return {"qtbase_ca"};
    case 'g':
      return {"qtbase_es", "qt_gl"};
    default:
      return {"qtbase_es"};
  }
}

}  // namespace

bool CargarTraduccionesQt(char letra, const QString& directorio) {
  // Each translator is taken out of the application before clear() destroys it.
  for (auto& t : Instaladas()) QCoreApplication::removeTranslator(t.get());
  Instaladas().clear();
  const QString dir =
      directorio.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directorio;
  for (const char* nombre : Catalogos(letra)) {
    auto t = std::make_unique<QTranslator>();
    // A catalogue that fails to load is skipped, so 'g' still succeeds with just one of its two.
    if (!t->load(QString::fromLatin1(nombre), dir)) continue;
    QCoreApplication::installTranslator(t.get());
    Instaladas().push_back(std::move(t));
  }
  return !Instaladas().empty();
}
