/*
 * Derives the names of a table's companion files and finds a file whose name differs only in case.
 * IndexPathFor and PackTempPathFor work on the text alone, while ResolveCaseInsensitive reads the
 * directory. Only the last part of a path is matched loosely; its directory must be spelled
 * exactly.
 */
#include "xbase/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "xbase/engine.h"
#include "xbase/fault_seam.h"
#include "xbase/file.h"

namespace xbase {
namespace {

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return i == a.size() && b[i] == '\0';
}

// Expects upper in capitals. For "ABC", the model "dbf" gives "abc", "DBF" gives "ABC" and "Dbf"
// gives "Abc"; a model without letters leaves it unchanged.
std::string Styled(const std::string& model, const std::string& upper) {
  bool lower = false, capital = false;
  for (char c : model) {
    if (std::islower(static_cast<unsigned char>(c))) lower = true;
    if (std::isupper(static_cast<unsigned char>(c))) capital = true;
  }
  std::string out = upper;
  if (lower && !capital) {
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else if (lower && capital) {
    for (size_t i = 1; i < out.size(); ++i) {
      out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    }
  }
  return out;
}

}  // namespace

std::string ResolveCaseInsensitive(const std::string& path) {
  struct stat st {};
  if (StatPath(path, &st)) return path;
  const size_t slash = path.rfind('/');
  // For a file directly under the root the slash itself is the directory, since cutting before it
  // would leave an empty name.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return path;
  seam::NoteOsCall();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return path;
  std::vector<std::string> matches;
  while (struct dirent* e = ::readdir(d)) {
    seam::NoteOsCall();
    if (SameIgnoringCase(name, e->d_name)) matches.emplace_back(e->d_name);
  }
  ::closedir(d);
  // Without a match the path goes back unchanged, so the caller's own open reports the missing
  // file.
  if (matches.empty()) return path;
  // Several spellings of one name: take the same one every time.
  std::sort(matches.begin(), matches.end());
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + matches.front();
}

std::string IndexPathFor(const std::string& table_path) {
  const size_t slash = table_path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = table_path.rfind('.');
  std::string stem, extension;
  // A dot counts only inside the file name and not as its first character. In "data.d/people" it
  // belongs to the directory, and in ".people" it starts the name, so both get the extension
  // appended and take their style from the name.
  if (dot == std::string::npos || dot < name_start || dot == name_start) {
    stem = table_path;
    extension = Styled(table_path.substr(name_start), kIndexExtension);
  } else {
    stem = table_path.substr(0, dot);
    extension = Styled(table_path.substr(dot + 1), kIndexExtension);
  }
  return stem + "." + extension;
}

std::string PackTempPathFor(const std::string& table_path) { return table_path + ".packing"; }

}  // namespace xbase
