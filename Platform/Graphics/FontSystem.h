// Font names to faces through fontconfig (with the app's name map loaded
// after the system configuration), and the Pango font map and context of
// each thread, so text can be measured and drawn on any thread.
#pragma once

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace graphics {

// What a name resolved to. Immutable and shared by every font of the name.
struct FontFace {
  std::string name;         // as asked for
  std::string family;       // the installed family it maps to
  std::string postScriptName;
  std::string file;
  int index = 0;
  int weight = PANGO_WEIGHT_NORMAL;
  PangoStyle style = PANGO_STYLE_NORMAL;
  // Per unit of point size, from the face's tables.
  double ascender = 0;   // above the baseline, positive
  double descender = 0;  // below the baseline, negative
  double leading = 0;    // the line gap
  double capHeight = 0;
  double xHeight = 0;
  // Family list handed to Pango: the face, then the CJK fallback.
  std::string pangoFamilies;
};

// The face for a name, or null when the name is neither in the name map nor
// an installed family or PostScript name. Cached; safe on any thread.
std::shared_ptr<const FontFace> ResolveFontName(std::string_view name);

// Adds a font file to the configuration; names resolve again, and every
// thread's font map sees it. False for a file that holds no font.
bool AddFontFile(const std::string& path);

// The name map's path; by default the copy in the app's resources.
void SetFontConfigFile(const std::string& path);
std::string FontConfigFile();

// The calling thread's Pango context: points are user-space units, no
// hinting, unrounded glyph positions, so measuring and drawing agree at any
// scale.
PangoContext* ThreadPangoContext();
// The same with paragraphs held to a direction (PANGO_DIRECTION_LTR or
// _RTL); the plain one takes each paragraph's from its first strong letter.
PangoContext* ThreadPangoContext(PangoDirection base);

// A font description of the face at a size in points; the caller frees it.
PangoFontDescription* NewFontDescription(const FontFace& face, double pointSize);

}  // namespace graphics
