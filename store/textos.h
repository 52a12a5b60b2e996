#pragma once
// Small helpers for the fixed-width texts of the tables: a character field reads back padded
// with blanks to its width, and what a user types may come with blanks around it. Pure functions.

#include <string>
#include <string_view>

// t without its trailing blanks.
std::string SinBlancosFinales(std::string_view t);
// t without the blanks and tabs around it.
std::string SinBlancos(std::string_view t);
