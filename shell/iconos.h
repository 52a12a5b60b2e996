#pragma once
// The program's own images, drawn rather than loaded: the five tool bar buttons (tool bar 128,
// 32 by 32) and the holder tree's image list (16 by 16: closed and open box, closed and open
// briefcase, padlock overlay); and the program icon (icon 128), the desktop entry's pictures.
// They are the same in every language.
// Interface thread (QPixmap needs the GUI application).

#include <QIcon>
#include <QPixmap>

// The tree's images, by their index in the image list.
enum ImagenArbol {
  IMG_CAJA = 0,
  IMG_CAJA_ABIERTA = 1,
  IMG_CARTERA = 2,
  IMG_CARTERA_ABIERTA = 3,
  IMG_CANDADO = 4
};

QPixmap ImagenDeArbol(int indice);
// Holder image with or without the padlock over it; the selected state shows the open briefcase.
QIcon IconoTitular(bool candado);
// Root image: 0 closed, 1 open.
QIcon IconoRaiz(bool abierta);
// The tool bar button of a command (57600, 57601, 57603, 32774, 32777); null for another.
QIcon IconoBarra(int orden);
QIcon IconoPrograma();
