#pragma once
// The layouts CARTERAS and OPERACIONES must have for the document to read and write them: the
// fields it uses, with the types, widths and decimals of the installation's empty tables
// (data/estructuras.txt, which tests/data checks against these). A table of another layout
// would have its values read and written into the wrong shapes (an amount field turned
// character reads as 0), so the document's database refuses it at open.

#include "store/base_datos.h"

const CDisposicion& DisposicionCarteras();
const CDisposicion& DisposicionOperaciones();

// Gives base the two layouts.
void FijarDisposiciones(CBaseDatos& base);
