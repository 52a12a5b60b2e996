// ResolveCaseInsensitive: the system names one file both "carteras" and "CARTERAS".

#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir.h"
#include "xbase/engine.h"

namespace {

// Needs a case-sensitive file system, as Doble.txt and DOBLE.TXT must exist side by side. An exact
// spelling wins over byte order; otherwise "doble.txt" gives DOBLE.TXT, since 'O' sorts before
// 'o'. A mere prefix such as CARTERAS.DB matches nothing.
TEST(ResolveCaseInsensitive, FindsAnExistingSpellingOrKeepsThePath) {
  xbase::testing::TempDir tmp;
  const std::string dir = tmp.path() + "/";
  for (const char* name : {"CARTERAS.DBF", "rkd99w_c.dll", "Doble.txt", "DOBLE.TXT"})
    std::ofstream(dir + name) << "x";
  struct Case {
    const char* asked;
    const char* found;
  };
  const Case cases[] = {
      {"CARTERAS.DBF", "CARTERAS.DBF"},
      {"carteras.dbf", "CARTERAS.DBF"},
      {"RKD99W_C.DLL", "rkd99w_c.dll"},
      {"nuevo.DAT", "nuevo.DAT"},
      // Several spellings: always the first in byte order.
      {"doble.txt", "DOBLE.TXT"},
      {"Doble.txt", "Doble.txt"},
      {"CARTERAS.DB", "CARTERAS.DB"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(xbase::ResolveCaseInsensitive(dir + c.asked), dir + c.found) << c.asked;
  // A directory that does not exist is no error: the path comes back unchanged, as does an empty
  // one.
  EXPECT_EQ(xbase::ResolveCaseInsensitive(dir + "no/existe/X"), dir + "no/existe/X");
  EXPECT_EQ(xbase::ResolveCaseInsensitive(""), "");
}

}  // namespace
