#include "Platform/Graphics/FontSystem.h"
#include "Platform/ImageCodecs/Header/LeakSuppressions.h"

#include <fontconfig/fontconfig.h>
#include <harfbuzz/hb-ot.h>
#include <pango/pangofc-fontmap.h>

#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

#include "Platform/Foundation/Header/NSBundle.h"

namespace graphics {
namespace {

// Where the fallback for glyphs the chosen face lacks comes from.
constexpr const char* kFallbackFamily = "Noto Sans CJK SC";

std::mutex g_mutex;
std::string g_configFile;  // set by the host; else the default below
FcConfig* g_config = nullptr;
std::map<std::string, std::shared_ptr<const FontFace>, std::less<>> g_faces;
std::atomic<int> g_generation{0};  // bumped when fonts are added

// The main bundle's font map when it has one, else the source tree's.
std::string DefaultConfigFile() {
  if (auto b = NSBundle::mainBundle(); b && b->resourcePath()) {
    const std::string p = b->resourcePath()->utf8() + "/Fonts/fonts.conf";
    if (access(p.c_str(), R_OK) == 0) return p;
  }
  return SORVEL_GRAPHICS_RESOURCE_DIR "/Fonts/fonts.conf";
}

// Frees the configuration at exit, after every thread's Pango objects are
// gone, so leak checkers see fontconfig's memory returned.
struct ConfigOwner {
  ~ConfigOwner() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_config != nullptr) FcConfigDestroy(g_config);
    g_config = nullptr;
  }
};

// Under g_mutex.
FcConfig* Config() {
  static ConfigOwner owner;
  if (g_config != nullptr) return g_config;
  FcInit();
  const std::string file = g_configFile.empty() ? DefaultConfigFile() : g_configFile;
  FcConfig* c = FcConfigCreate();
  // The system configuration first (null means the default file), then the
  // app's map, whose rules run after the system's.
  if (!FcConfigParseAndLoad(c, nullptr, FcTrue) ||
      !FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) ||
      !FcConfigBuildFonts(c)) {
    FcConfigDestroy(c);
    c = FcInitLoadConfigAndFonts();
  }
  g_config = c;
  return g_config;
}

std::string GetString(FcPattern* p, const char* object, int n = 0) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, n, &s) != FcResultMatch || s == nullptr) return {};
  return reinterpret_cast<const char*>(s);
}

bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Whether the matched font is the face the pattern's first family names.
bool Answers(FcPattern* font, std::string_view wanted) {
  for (const char* object : {FC_FAMILY, FC_POSTSCRIPT_NAME, FC_FULLNAME})
    for (int i = 0;; ++i) {
      FcChar8* s = nullptr;
      if (FcPatternGetString(font, object, i, &s) != FcResultMatch) break;
      if (Same(reinterpret_cast<const char*>(s), wanted)) return true;
    }
  return false;
}

int ToPangoWeight(int fcWeight) {
  if (fcWeight <= FC_WEIGHT_EXTRALIGHT) return PANGO_WEIGHT_ULTRALIGHT;
  if (fcWeight <= FC_WEIGHT_LIGHT) return PANGO_WEIGHT_LIGHT;
  if (fcWeight < FC_WEIGHT_MEDIUM) return PANGO_WEIGHT_NORMAL;
  if (fcWeight < FC_WEIGHT_DEMIBOLD) return PANGO_WEIGHT_MEDIUM;
  if (fcWeight < FC_WEIGHT_BOLD) return PANGO_WEIGHT_SEMIBOLD;
  if (fcWeight < FC_WEIGHT_EXTRABOLD) return PANGO_WEIGHT_BOLD;
  return PANGO_WEIGHT_ULTRABOLD;
}

// The face's vertical metrics through HarfBuzz, per unit of size.
void ReadMetrics(FontFace* f) {
  hb_blob_t* blob = hb_blob_create_from_file(f->file.c_str());
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(f->index));
  hb_font_t* font = hb_font_create(face);
  const double upem = std::max(1u, hb_face_get_upem(face));
  hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
  auto get = [&](hb_ot_metrics_tag_t tag, double* out) {
    hb_position_t v = 0;
    if (hb_ot_metrics_get_position(font, tag, &v)) *out = v / upem;
  };
  get(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &f->ascender);
  get(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &f->descender);
  get(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, &f->leading);
  get(HB_OT_METRICS_TAG_CAP_HEIGHT, &f->capHeight);
  get(HB_OT_METRICS_TAG_X_HEIGHT, &f->xHeight);
  if (f->descender > 0) f->descender = -f->descender;
  if (f->leading < 0) f->leading = 0;
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}

// Under g_mutex.
std::shared_ptr<const FontFace> Resolve(std::string_view name) {
  FcConfig* config = Config();
  const std::string req(name);
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(req.c_str()));
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  const std::string first = GetString(pat, FC_FAMILY);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(config, pat, &result);
  std::shared_ptr<FontFace> face;
  if (font != nullptr && result == FcResultMatch && Answers(font, first)) {
    face = std::make_shared<FontFace>();
    face->name = req;
    face->family = GetString(font, FC_FAMILY);
    face->postScriptName = GetString(font, FC_POSTSCRIPT_NAME);
    face->file = GetString(font, FC_FILE);
    FcPatternGetInteger(font, FC_INDEX, 0, &face->index);
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    // The weight and slant asked for, not the nearest the face has, so a
    // family without a light face still answers "light" and Pango picks.
    FcPatternGetInteger(pat, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(pat, FC_SLANT, 0, &slant);
    face->weight = ToPangoWeight(weight);
    face->style = slant == FC_SLANT_ITALIC ? PANGO_STYLE_ITALIC
                  : slant == FC_SLANT_OBLIQUE ? PANGO_STYLE_OBLIQUE
                                              : PANGO_STYLE_NORMAL;
    face->pangoFamilies = face->family;
    if (!Same(face->family, kFallbackFamily)) face->pangoFamilies += std::string(",") + kFallbackFamily;
    ReadMetrics(face.get());
  }
  if (font != nullptr) FcPatternDestroy(font);
  FcPatternDestroy(pat);
  return face;
}

struct ThreadText {
  int generation = 0;
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  // The same, its paragraphs held left to right [0] or right to left [1].
  PangoContext* held[2] = {nullptr, nullptr};
  ~ThreadText() {
    for (PangoContext* c : held)
      if (c != nullptr) g_object_unref(c);
    if (context != nullptr) g_object_unref(context);
    if (map != nullptr) g_object_unref(map);
  }
};

}  // namespace

std::shared_ptr<const FontFace> ResolveFontName(std::string_view name) {
  if (name.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_faces.find(name);
  if (it != g_faces.end()) return it->second;
  auto face = Resolve(name);
  g_faces.emplace(std::string(name), face);
  return face;
}

bool AddFontFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  FcConfig* config = Config();
  int count = 0;
  FcBlanks* blanks = FcConfigGetBlanks(config);
  FcPattern* probe = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, blanks, &count);
  if (probe == nullptr) return false;
  FcPatternDestroy(probe);
  if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) return false;
  // Names that found nothing (or a fallback) before may find the new face.
  g_faces.clear();
  ++g_generation;
  return true;
}

void SetFontConfigFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_configFile = path;
}

std::string FontConfigFile() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_configFile.empty() ? DefaultConfigFile() : g_configFile;
}

namespace {

thread_local ThreadText t_text;

PangoContext* NewContext(PangoFontMap* map) {
  PangoContext* context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 72);
  pango_context_set_round_glyph_positions(context, FALSE);
  return context;
}

}  // namespace

PangoContext* ThreadPangoContext(PangoDirection base) {
  PangoContext* main = ThreadPangoContext();
  if (base != PANGO_DIRECTION_RTL && base != PANGO_DIRECTION_LTR) return main;
  ThreadText& t = t_text;
  PangoContext*& held = t.held[base == PANGO_DIRECTION_RTL ? 1 : 0];
  if (held == nullptr) {
    held = NewContext(t.map);
    pango_context_set_base_dir(held, base);
  }
  return held;
}

PangoContext* ThreadPangoContext() {
  ThreadText& t = t_text;
  if (t.context != nullptr) {
    int now = g_generation.load();
    if (t.generation != now) {
      t.generation = now;
      pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(t.map));
      pango_context_changed(t.context);
      for (PangoContext* c : t.held)
        if (c != nullptr) pango_context_changed(c);
    }
    return t.context;
  }
  t.generation = g_generation.load();
  FcConfig* config;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    config = Config();
  }
  t.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(t.map), config);
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(t.map), 72);
  t.context = NewContext(t.map);
  return t.context;
}

PangoFontDescription* NewFontDescription(const FontFace& face, double pointSize) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, face.pangoFamilies.c_str());
  pango_font_description_set_weight(d, static_cast<PangoWeight>(face.weight));
  pango_font_description_set_style(d, face.style);
  pango_font_description_set_absolute_size(d, pointSize * PANGO_SCALE);
  return d;
}

}  // namespace graphics

SORVEL_DEFINE_LSAN_SUPPRESSIONS()
