#pragma once
// The batch PDF: `tarvimo [--ini FICHERO] --pdf SALIDA.pdf [--grupo F2|F3] TITULAR` values one
// holder and writes the printout of both groups (F2, then F3, page numbers running on; or the one
// --grupo names) to a PDF, without a window, so a tax adviser prints all clients from a script.
// Its results files are its own, in a temporary directory: a window open on the same installation
// keeps its GANPERF2/3.DAT. Messages go to standard error in UTF-8 as the catalogue words them; no
// question is asked (a retry is declined). The results files are working files of the run and are
// deleted at its end, with their directory.
//
// REQUIRES: a QGuiApplication (main.cpp makes it on the offscreen platform for --pdf), and no
// other CDoc alive in the process. Interface thread only.

#include <string>

class CEntorno;

inline constexpr int LOTE_BIEN = 0;
inline constexpr int LOTE_FALLO = 1;          // holder missing or locked, PDF not writable, ...
inline constexpr int LOTE_INCONSISTENTE = 3;  // the PDF is written and says so on page 1

// ini: the settings file (empty: CConfiguracion::RutaPorDefecto). salida: the PDF to write; it is
// replaced only when the whole PDF was written. titular_utf8: the holder's name as typed.
// entorno: for tests; when null the run makes its own terminal environment over `ini`, with the
// language library of the settings; the printout's texts come from the one the run uses.
int EjecutarLotePdf(const std::string& ini, const std::string& salida,
                    const std::string& titular_utf8, CEntorno* entorno = nullptr);

// What a batch run may add to the printout; by default nothing, the output above.
struct COpcionesLotePdf {
  bool explicaciones = false;  // each group's rows explained after its table (--explicaciones)
  std::string grupo;           // "F2" or "F3": that group alone (--grupo); empty: both
};
int EjecutarLotePdf(const std::string& ini, const std::string& salida,
                    const std::string& titular_utf8, const COpcionesLotePdf& opciones,
                    CEntorno* entorno = nullptr);

// Reads `--pdf SALIDA TITULAR [--ini FICHERO]`, the options in any order before or after TITULAR
// ("--" ends the options, for a holder whose name starts with "-"). True when argv asks for the
// batch PDF, with its three values; false for any other command line, including one that names
// --pdf but is not a whole batch command (PideLotePdf tells those apart).
bool ArgumentosLotePdf(int argc, char** argv, std::string* ini, std::string* salida,
                       std::string* titular_utf8);
// The same, also taking `--explicaciones` and `--grupo F2|F3` among the options (false for any
// other group).
bool ArgumentosLotePdf(int argc, char** argv, std::string* ini, std::string* salida,
                       std::string* titular_utf8, COpcionesLotePdf* opciones);
// True when argv names --pdf at all: such a command line never starts the window program; when
// ArgumentosLotePdf refuses it, the program shows its usage (kUsoLotePdf) and ends.
bool PideLotePdf(int argc, char** argv);
inline constexpr const char* kUsoLotePdf =
    "Uso: tarvimo [--ini FICHERO] --pdf SALIDA.pdf TITULAR [--grupo F2|F3] [--explicaciones]\n";
