/*
 * Converts texts between Windows-1252 and QString by way of UTF-8, and tests a text one character
 * at a time so the first one lost in the round trip can be named.
 */
#include "grid/texto.h"

#include "store/codificacion.h"

QString DesdeCp1252(const std::string& cp1252) { return QString::fromStdString(AUtf8(cp1252)); }

namespace {

// The character that does not survive the round trip through the code page, or an empty text.
QString PrimerNoRepresentable(const QString& texto) {
  for (qsizetype i = 0; i < texto.size();) {
    // A surrogate pair counts as one character, so what is reported is a whole character and not
    // half of one.
    const qsizetype ancho = texto.at(i).isHighSurrogate() && i + 1 < texto.size() ? 2 : 1;
    const QString caracter = texto.mid(i, ancho);
    if (caracter != QStringLiteral("?")) {
      const std::string bytes = DeUtf8(caracter.toStdString());
      if (bytes.size() != 1 || DesdeCp1252(bytes) != caracter) return caracter;
    }
    i += ancho;
  }
  return {};
}

}  // namespace

bool ACp1252(const QString& texto, std::string* salida, QString* rechazado) {
  const QString malo = PrimerNoRepresentable(texto);
  if (!malo.isEmpty()) {
    if (rechazado) *rechazado = malo;
    return false;
  }
  *salida = DeUtf8(texto.toStdString());
  return true;
}

bool CabeEnCp1252(const QString& texto) { return PrimerNoRepresentable(texto).isEmpty(); }
