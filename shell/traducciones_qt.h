#pragma once
// Qt's own texts (the print and page-setup dialogs, the file dialog, standard buttons, a line
// editor's pop-up menu) in the interface language: Debian's translations of Qt, installed into
// the application for the language letter. Valencian takes the Catalan ones; Galician has only
// part of them, the rest in Castilian. Interface thread.

#include <QString>

// Replaces the Qt translations installed before by those of `letra` ('e', 'c', 'g', 'v'); the
// directory is Qt's own translations directory unless given. False when none could be loaded
// (Qt then speaks English).
bool CargarTraduccionesQt(char letra, const QString& directorio = QString());
