// What one open document keeps of its resources (fonts, colour spaces by
// name and by reference, Type 3 glyph entries), and the process-wide
// sample-to-RGB tables that images of equal colour space, depth and decode
// share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/SLMatrix.h"
#include "Engine/Pdf/Header/SLOptionalContent.h"

class IQVFontEngine;
class OLObject;
class OLDict;
class OLRef;
class PDFParser;
class SLColorSpace;
class SLState;

// One font the document loaded, in load order.
struct SLFontRecord {
  std::string baseName;
  std::string fontKey;
  bool indirectDescriptor = false;
  int32_t subtype = 0;
  int32_t reserved = -1;
};

// The state's stroke takes its fill colour (an uncoloured glyph paints
// everything in the colour the text is shown in).
void PaintStrokesInFill(SLState* state);

class SLResourceCache {
 public:
  // Type 3 glyphs stored per font and code at most: a font whose procedures
  // collect more entries than this stores none beyond it.
  static constexpr size_t kMaxGlyphEntries = 1 << 20;

  SLResourceCache(PDFParser* document, IQVFontEngine** fontEngineCell);
  SLResourceCache(const SLResourceCache&) = delete;
  SLResourceCache& operator=(const SLResourceCache&) = delete;
  ~SLResourceCache();

  // object is a reference or a dictionary; the font with one reference for
  // the caller, or null.
  SLFont* GetFont(OLObject* object, const char* key);
  // Owned by the cache; null when the name or object does not parse.
  SLColorSpace* GetColorSpaceByName(const char* name);
  SLColorSpace* GetColorSpaceByReference(OLRef* reference);

  // Type 3 glyph entries by (font, code). The stored copy keeps the
  // entry's own state; the colours the procedure started with are kept so
  // that a later show can tell inherited colours from set ones.
  // An uncoloured glyph's entries (its procedure began with d1) paint in
  // the fill colour of each show, strokes included.
  void AddGlyphEntry(const void* fontKey, int32_t code, const SLGraphicsEntry& entry,
                     const SLState* startState, bool uncoloured = false);
  bool HasGlyphEntries(const void* fontKey, int32_t code);
  // Records a glyph whose procedure collected nothing.
  void MarkGlyph(const void* fontKey, int32_t code) { glyphs_[fontKey][code]; }
  // Appends a copy of every stored entry for the code, each placed by
  // glyphState (entry CTM followed by glyph CTM); inherited colours come
  // from glyphState.
  bool GetGlyphEntries(const void* fontKey, int32_t code, std::vector<SLGraphicsEntry>* out,
                       const SLState* glyphState);

  // Releases every font, colour space and glyph entry.
  void Clear();

  // Takes an object made for drawing (a built appearance) and keeps it
  // until the cache is cleared: what the cache keys by address must not be
  // freed while it lives.
  void KeepObject(OLObject* object);

  // The document's optional-content states, read from the catalog at the
  // first call.
  const SLOptionalContent* GetOptionalContent();
  // Whether an /OC entry (a group or membership dictionary, or a reference
  // to one) hides what it marks.
  bool IsHiddenContent(OLObject* oc);

  PDFParser* GetDocument() { return document_; }
  IQVFontEngine** GetFontEngineCell() { return fontEngineCell_; }
  SLFontFileCache* GetFontFileCache() { return &fileCache_; }
  SLFaceCache* GetFaceCache() { return &faceCache_; }
  const std::vector<SLFontRecord>& GetFontRecords() const { return fontRecords_; }
  size_t GetFontCount() const { return fontsByRef_.size() + fontsByDict_.size(); }

 private:
  struct GlyphEntry {
    SLGraphicsEntry entry;
    bool inheritedFill = false;
    bool inheritedStroke = false;
    bool uncoloured = false;
  };
  using GlyphMap = std::map<int32_t, std::vector<GlyphEntry>>;

  SLFont* Remember(SLFont* font);

  PDFParser* document_;
  IQVFontEngine** fontEngineCell_;
  std::vector<SLFontRecord> fontRecords_;
  std::map<std::pair<int32_t, int32_t>, SLFont*> fontsByRef_;
  std::map<OLDict*, SLFont*> fontsByDict_;
  SLFontFileCache fileCache_;
  SLFaceCache faceCache_;
  std::map<const void*, GlyphMap> glyphs_;
  std::map<std::pair<int32_t, int32_t>, SLColorSpace*> spacesByRef_;
  std::map<std::string, SLColorSpace*> spacesByName_;
  SLOptionalContent optionalContent_;
  std::vector<OLObject*> kept_;
  bool optionalContentRead_ = false;
  std::mutex mutex_;
};

// The key and table of one shared sample-to-RGB lookup.
class SLImageColorTable {
 public:
  SLImageColorTable() = default;
  SLImageColorTable(const SLImageColorTable&) = delete;
  SLImageColorTable& operator=(const SLImageColorTable&) = delete;

  // The shared entry for the image stream's colour space, depth and /Decode
  // (decode may be null), or null: depths other than 1, 2, 4, 8 and 16, or
  // a /Decode of the wrong length or with a non-number. `document` keys the
  // entry so that a document's close drops only its own.
  static SLImageColorTable* Acquire(const void* document, OLDict* streamDict, int32_t depth,
                                    OLObject* decode, const SLColorSpace* space);
  // samples: one per component (16-bit samples already reduced to their
  // high byte by the caller, the depth then counting as 8).
  static void SampleToRGB(SLImageColorTable* entry, const int32_t* samples, double* rgb, bool fast);

  struct Key {
    const void* document = nullptr;
    const SLColorSpace* space = nullptr;
    int32_t decodeGiven = 0;
    int32_t components = 0;
    int32_t depth = 0;
    double lows[8] = {};
    double extents[8] = {};
    int32_t colorKey[16] = {};
    bool operator<(const Key& other) const;
  };

  Key key;
  const SLColorSpace* lookupBase = nullptr;
  int32_t lookupWidth = 0;
  std::vector<double> table;
  bool ready = false;
  bool colorKeyPresent = false;
  double freeKeyColor[3] = {};
  bool freeKeyFound = false;
  std::vector<uint8_t> computed;
  std::vector<double> rgbCache;
  std::mutex mutex;

 private:
  bool Build();
  void FindFreeKeyColor();
};

// The process-wide set of colour tables.
class SLImageCache {
 public:
  // Drops the entries of that document (all for null).
  static void Clear(const void* document);
  static size_t GetCount();
};
