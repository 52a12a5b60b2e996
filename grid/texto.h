#pragma once
// The interface's one pair of conversions between the core's texts (Windows-1252 bytes, as the
// tables, catalogues and results files hold them) and Qt's QString. Every widget that shows a
// core text or hands a typed one to the core goes through these two; nothing else converts.
// Pure functions; interface thread or any other.

#include <QString>
#include <string>

// Windows-1252 bytes to a QString (the five bytes the code page leaves undefined become U+FFFD).
QString DesdeCp1252(const std::string& cp1252);

// A typed text to Windows-1252. False, with `*salida` untouched and the first character that
// the code page cannot hold in `*rechazado` (when given), when the text has such a character:
// the caller refuses the text instead of storing a "?" in its place.
bool ACp1252(const QString& texto, std::string* salida, QString* rechazado = nullptr);

// True when every character of `texto` exists in Windows-1252: the editors' key filter.
bool CabeEnCp1252(const QString& texto);
