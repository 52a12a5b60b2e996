#pragma once
// The settings file as the Windows private-profile functions treat it, which is what the program
// relies on. CIni holds the bytes of one INI file and answers and edits values in place;
// LeerFicheroIni and EscribirFicheroIni move those bytes to and from the disk, the write never
// leaving a half-written file behind. Used by CConfiguracion; any thread, no shared state but the
// write seam for tests.
//
// The rules, in the order a line is looked at (blanks are space, tab, CR, VT and FF):
// - Lines end at LF; a CR before the LF belongs to the line end. A UTF-8 byte-order mark at the
//   start of the file is skipped. Bytes are not converted: values are handed over as stored
//   (directories are file-system bytes).
// - A line whose first non-blank character is ";" is a comment.
// - "[" name "]" opens a section; the name is trimmed, anything after "]" is ignored. A "[" line
//   without "]" is ignored and the section before it goes on.
// - Any other line with "=" is a key: the text before the first "=" is the key and the text after
//   it the value, both trimmed; a value enclosed in a matching pair of double or single quotes
//   loses them. A line without "=" is no key. Lines before the first section belong to none.
// - Sections and keys are found without regard to ASCII case; when a name occurs twice, only the
//   first section of that name is used, and in it the first line of the key.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class CIni {
 public:
  explicit CIni(std::string contenido = {}) : contenido(std::move(contenido)) {}

  // The value of clave in section seccion; nullopt when the section or the key is missing.
  std::optional<std::string> Valor(std::string_view seccion, std::string_view clave) const;

  // Sets clave to valor and keeps every other byte: the key's line is rewritten from its value
  // on, keeping its spelling and line end; a missing key is added after the last non-blank line
  // of the section; a missing section is added at the end of the file. New lines take the line
  // end of the file's first line (LF when it has none). A value that would lose blanks or
  // quotes when read back is written between double quotes, so Valor gives back exactly valor.
  // Returns false, changing nothing, when a name or the value could change the structure of the
  // file: an empty or blank-edged section or key, a line break in any of the three, "]" in the
  // section, "=" in the key or a key that starts with "[" or ";".
  bool Fijar(std::string_view seccion, std::string_view clave, std::string_view valor);

  const std::string& Contenido() const { return contenido; }

 private:
  std::string contenido;
};

// The integer of a stored value, as the private-profile integer read gives it: defecto for a
// missing key or an empty value; otherwise an optional sign and the leading
// decimal digits (0 when there are none, so "abc" gives 0), clamped to the range of int.
int EnteroDeValor(const std::optional<std::string>& valor, int defecto);

// Reads the whole file. False when it cannot be read, including when it does not exist
// (*no_existe then true) or is larger than any settings file should be (4 MiB).
bool LeerFicheroIni(const std::string& ruta, std::string* contenido, bool* no_existe = nullptr);

// Replaces the file's content: writes a temporary file in the same directory, flushes it to the
// disk and renames it over the file, so a reader sees the old or the new content and never a
// part. The file keeps its permissions (and owner, when allowed); a symbolic link is followed
// and stays a link. A new file gets the permissions of the process's umask, and its directory
// is created when missing. False when anything fails; the old file is then untouched and no
// temporary file stays behind.
bool EscribirFicheroIni(const std::string& ruta, const std::string& contenido);

// Tests replace the system write(2) that EscribirFicheroIni uses, to inject a full disk; an
// empty function puts the system's back.
using EscrituraIni = std::function<ssize_t(int fd, const void* datos, size_t bytes)>;
void FijarEscrituraIni(EscrituraIni escritura);
