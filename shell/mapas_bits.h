#pragma once
// The bitmaps of the introduction and About screens, drawn rather than loaded, on the light grey
// (192, 192, 192) that their screens leave out as transparent: "IDB_LOGO1", the program's logo,
// and "195", the About box's emblem. Interface thread (QPixmap needs the GUI application).

#include <QPixmap>
#include <QString>

// The bitmap named `nombre`; a null pixmap for a name that has none.
QPixmap MapaDeBits(const QString& nombre);
