#include <cstring>
#include <new>

#include "Engine/Fonts/GlyphEngine/FontEngine.h"
#include "Engine/LayoutForge/Vertical/Header/VerticalSubst.h"

namespace {

FT_UInt Try(FT_Face face, uint32_t value) { return FT_Get_Char_Index(face, value); }

// Setting a charmap asks FreeType's module list for the cmap format each
// time; the one already active needs nothing.
bool Activate(FT_Face face, FT_CharMap charmap) {
  return face->charmap == charmap || FT_Set_Charmap(face, charmap) == 0;
}

FT_UInt TryName(FT_Face face, const char* name) {
  if (!name || !*name) return 0;
  return FT_Get_Name_Index(face, name);
}

bool HasName(const char* name) { return name && *name; }

bool ActiveIsUnicode(FT_Face face) {
  return face->charmap && face->charmap->encoding == FT_ENCODING_UNICODE;
}

// Font files: Unicode first, then the glyph name, then the code through every
// charmap (two-byte codes also byte-swapped), then the caller's hint.
uint32_t LookupFontFile(FT_Face face, uint32_t a, uint32_t u, uint32_t g, const char* name) {
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap cm = face->charmaps[i];
    if (cm->encoding != FT_ENCODING_UNICODE || !Activate(face, cm)) continue;
    if (FT_UInt r = Try(face, u)) return r;
  }
  if (FT_UInt r = TryName(face, name)) return r;
  uint32_t code = a < 256 ? a : (((a & 0xFF) << 8) | ((a >> 8) & 0xFF));
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    if (!Activate(face, face->charmaps[i])) continue;
    if (FT_UInt r = Try(face, code)) return r;
  }
  return g;
}

// Type 1 and CFF programs: the Adobe encodings decide by name and code.
uint32_t LookupNamedProgram(FT_Face face, uint32_t a, uint32_t u, const char* name) {
  if (face->charmap && face->num_charmaps >= 2) {
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
      FT_CharMap cm = face->charmaps[i];
      if (cm->encoding != FT_ENCODING_ADOBE_STANDARD && cm->encoding != FT_ENCODING_ADOBE_CUSTOM)
        continue;
      if (!Activate(face, cm)) continue;
      if (FT_UInt r = TryName(face, name)) return r;
      if (FT_UInt r = Try(face, a)) return r;
      break;
    }
  }
  if (HasName(name)) {
    if (FT_UInt r = TryName(face, name)) return r;
    return Try(face, a);
  }
  if (ActiveIsUnicode(face)) {
    if (FT_UInt r = Try(face, u)) return r;
  }
  return Try(face, a);
}

// TrueType programs: symbol charmaps take the code in the private-use rows.
uint32_t LookupTrueTypeProgram(FT_Face face, int32_t e, uint32_t a, uint32_t u, uint32_t g) {
  uint32_t r = 0;
  if (e == 0) {
    if (face->num_charmaps == 0) return g;
    r = g;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
      FT_CharMap cm = face->charmaps[i];
      if ((cm->platform_id == 1 || cm->platform_id == 3) && cm->encoding_id == 0) {
        if (Activate(face, cm)) {
          for (uint32_t v : {a + 0xF000, a + 0xF100, a + 0xF200, a}) {
            if (FT_UInt found = Try(face, v)) return found;
          }
        }
        r = 0;
      } else if (r != 0) {
        return r;
      }
    }
    r = 0;
  } else {
    r = g;
  }
  if (e != 0 && e != 1 && e != 2 &&
      FT_Select_Charmap(face, static_cast<FT_Encoding>(static_cast<uint32_t>(e))) == 0) {
    r = static_cast<uint32_t>(e) == FT_ENCODING_UNICODE ? Try(face, u) : Try(face, a);
    if (r) return r;
  }
  if (r) return r;
  if (face->num_charmaps > 0 && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    if (FT_UInt found = Try(face, u)) return found;
  }
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    if (!Activate(face, face->charmaps[i])) continue;
    if (FT_UInt found = Try(face, a)) return found;
  }
  return 0;
}

}  // namespace

uint32_t FontEngine::LookupByKind(uint32_t a, uint32_t u, uint32_t g, const char* name) {
  FT_Face face = face_;
  switch (record_->kind) {
    case 1:
      return LookupFontFile(face, a, u, g, name);
    case 2:
    case 5:
      return LookupNamedProgram(face, a, u, name);
    case 3:
      return LookupTrueTypeProgram(face, record_->encoding, a, u, g);
    case 4:
      if (g) return g;
      return ActiveIsUnicode(face) ? Try(face, u) : Try(face, a);
    default:
      return 0;
  }
}

uint32_t FontEngine::VerticalForm(uint32_t glyph) {
  FaceRecord* record = record_;
  if (!record->verticalMap) {
    VerticalSubstTable table;
    table.Load(face_);
    table.Parse("kana", "JAN", "vert");
    if (!table.Records().empty()) {
      try {
        record->verticalMap = std::make_unique<std::map<uint32_t, uint32_t>>();
        std::map<uint32_t, uint32_t>& map = *record->verticalMap;
        for (const auto& r : table.Records()) {
          if (!r->substitutes.empty() && r->substitutes.size() == r->covered.size()) {
            for (size_t i = 0; i < r->covered.size(); ++i)
              map.emplace(r->covered[i], r->substitutes[i]);
          } else if (r->substitutes.empty() && r->delta != 0) {
            for (uint32_t g : r->covered) map.emplace(g, (g + r->delta) & 0xFFFF);
          }
        }
      } catch (const std::bad_alloc&) {
        // The map keeps what it received.
      }
    }
  }
  if (record->verticalMap) {
    auto it = record->verticalMap->find(glyph);
    if (it != record->verticalMap->end()) return it->second;
  }
  return glyph;
}

uint32_t FontEngine::GetGlyphIndex(uint32_t code, uint32_t unicode, uint32_t hint,
                                   const char* glyphName, int32_t vertical) {
  FT_Face face = face_;
  if (!face) return 0;
  FaceRecord::IndexMemo* memo = nullptr;
  if (record_ && record_->kind == 1 && !HasName(glyphName)) {
    if (!record_->indexMemo) {
      record_->indexMemo.reset(new (std::nothrow)
                                   FaceRecord::IndexMemo[FaceRecord::kIndexMemoSlots]());
    }
    if (record_->indexMemo) {
      const uint32_t h = (unicode * 0x9E3779B1u) ^ (code * 0x85EBCA77u) ^ (hint * 0xC2B2AE3Du);
      memo = &record_->indexMemo[(h >> 24) % FaceRecord::kIndexMemoSlots];
      if (memo->used && memo->code == code && memo->unicode == unicode && memo->hint == hint) {
        return vertical ? VerticalForm(memo->index) : memo->index;
      }
    }
  }
  FaceRecord::NameMemo* named = nullptr;
  size_t nameLength = 0;
  if (record_ && (record_->kind == 2 || record_->kind == 5) && HasName(glyphName)) {
    // Once the first lookup has activated the program's Adobe charmap, which
    // then stays, the answer depends only on the code, name and the rest.
    nameLength = std::strlen(glyphName);
    if (nameLength < FaceRecord::NameMemo::kMaxName) {
      if (!record_->nameMemo) {
        record_->nameMemo.reset(new (std::nothrow)
                                    FaceRecord::NameMemo[FaceRecord::kIndexMemoSlots]());
      }
      if (record_->nameMemo) {
        uint32_t h = (code * 0x85EBCA77u) ^ (unicode * 0x9E3779B1u) ^ (hint * 0xC2B2AE3Du);
        for (size_t i = 0; i < nameLength; ++i) {
          h = (h ^ static_cast<uint8_t>(glyphName[i])) * 0x01000193u;
        }
        named = &record_->nameMemo[(h >> 24) % FaceRecord::kIndexMemoSlots];
        if (named->used && named->code == code && named->unicode == unicode &&
            named->hint == hint && std::memcmp(named->name, glyphName, nameLength + 1) == 0) {
          return named->index;
        }
      }
    }
  }
  if (!face->charmap) {
    bool activated = false;
    for (FT_Int i = 0; i < face->num_charmaps && !activated; ++i) {
      if (face->charmaps[i]->platform_id == 3) activated = Activate(face, face->charmaps[i]);
    }
    if (!activated && face->num_charmaps > 0) Activate(face, face->charmaps[0]);
  }
  if (!record_) return 0;
  uint32_t index = LookupByKind(code, unicode, hint, glyphName);
  if (memo) *memo = {code, unicode, hint, index, true};
  if (named && face->charmap) {
    named->code = code;
    named->unicode = unicode;
    named->hint = hint;
    named->index = index;
    std::memcpy(named->name, glyphName, nameLength + 1);
    named->used = true;
  }
  if (vertical && record_->kind == 1) index = VerticalForm(index);
  return index;
}

uint32_t FontEngine::GetGlyphIndexForSpec(const QV_FONT_SPEC* fontSpec,
                                          const QV_GLYPH_REQUEST* request) {
  if (!fontSpec || !request) return 0;
  style_ = fontSpec->style;
  if (!ApplySpec(*fontSpec, *request)) return 0;
  ApplySize();
  return GetGlyphIndex(static_cast<uint32_t>(request->code),
                       static_cast<uint32_t>(request->unicode),
                       static_cast<uint32_t>(request->glyphHint), request->glyphName, 0);
}
