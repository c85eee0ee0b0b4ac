#pragma once
// The page options of the commands that lay out books (--size, --font-size,
// --dpi, --pages) and the small helpers those commands share.
#include <string>

namespace sorvel_cli {

constexpr long kMaxSide = 16384;
constexpr long kMaxFontSize = 1000;
constexpr long kMaxDpi = 2400;

struct PageOptions {
  long width = 600;
  long height = 800;
  long fontSize = 16;
  long dpi = 96;
  long margin = 24;  // --margin: the page's inset on every side
  long first = 0;  // --pages A-B; 0 when not given
  long last = 0;
};

// A whole number in [low, high] ending at stop; rest gets where it ended.
bool ParseLong(const char* text, long low, long high, long* value, char stop = '\0',
               const char** rest = nullptr);
// Parses the options after the fixed arguments; false after printing why.
bool ParseOptions(int argc, char** argv, int from, bool allowPages, PageOptions* o);
std::wstring Wide(const char* utf8);
// The build folder holding Resource/, with a trailing slash (the program
// sits in its tools/); empty when there is none.
std::wstring ResourceDirectory();

}  // namespace sorvel_cli
