#include "Engine/Pdf/Header/PdfStdEncodings.h"

#include <cstring>
#include <new>

#include "Engine/Pdf/Font/PdfBuiltinEncodingData.h"

namespace {

Base14FontInfo g_base14[kBase14FontCount] = {
    {"Courier", kStandardEncoding, 624, -207, {-40, -290, 640, 795}, nullptr},
    {"Courier-Bold", kStandardEncoding, 674, -257, {-100, -350, 700, 855}, nullptr},
    {"Courier-BoldOblique", kStandardEncoding, 674, -257, {-145, -350, 817, 855}, nullptr},
    {"Courier-Oblique", kStandardEncoding, 624, -207, {-85, -290, 759, 795}, nullptr},
    {"Helvetica", kStandardEncoding, 729, -219, {-174, -220, 1001, 944}, nullptr},
    {"Helvetica-Bold", kStandardEncoding, 729, -219, {-173, -221, 1003, 936}, nullptr},
    {"Helvetica-BoldOblique", kStandardEncoding, 729, -219, {-177, -221, 1107, 936}, nullptr},
    {"Helvetica-Oblique", kStandardEncoding, 729, -219, {-178, -220, 1108, 944}, nullptr},
    {"Symbol", kSymbolEncoding, 1010, -293, {-180, -293, 1090, 1010}, nullptr},
    {"Times-Bold", kStandardEncoding, 670, -210, {-172, -256, 1008, 965}, nullptr},
    {"Times-BoldItalic", kStandardEncoding, 682, -203, {-168, -232, 1014, 894}, nullptr},
    {"Times-Italic", kStandardEncoding, 684, -206, {-176, -252, 990, 930}, nullptr},
    {"Times-Roman", kStandardEncoding, 682, -217, {-170, -223, 1024, 896}, nullptr},
    {"ZapfDingbats", kZapfDingbatsEncoding, 820, -143, {-1, -143, 981, 820}, nullptr},
};

// Indices into g_base14 by family * 4 + bold * 2 + italic.
Base14FontInfo* const g_substitutes[kSubstituteFontCount] = {
    &g_base14[0], &g_base14[3], &g_base14[1],  &g_base14[2],
    &g_base14[4], &g_base14[7], &g_base14[5],  &g_base14[6],
    &g_base14[12], &g_base14[11], &g_base14[9], &g_base14[10],
};

static_assert(pdfenc::kBase14FontCount == kBase14FontCount);

}  // namespace

const char* const* GetBuiltinEncoding(int32_t index) {
  if (index < 0 || index >= pdfenc::kBuiltinEncodingCount) index = kMacRomanEncoding;
  return pdfenc::kBuiltinEncodings[index];
}

uint32_t GlyphNameHash(const char* name) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
    h = h * 17 + *p;
  return h;
}

bool LookupGlyphWidth(const GlyphWidthTable* table, const char* name, uint16_t* width) {
  if (table == nullptr || name == nullptr || table->buckets.empty()) return false;
  const GlyphWidthItem* item = table->buckets[GlyphNameHash(name) % table->buckets.size()];
  for (; item != nullptr; item = item->next) {
    if (std::strcmp(item->name, name) == 0) {
      *width = item->width;
      return true;
    }
  }
  return false;
}

Base14FontInfo* GetBase14FontTable() { return g_base14; }

Base14FontInfo* const* GetSubstituteFontTable() { return g_substitutes; }

// --- GlyphNameTable ---

bool GlyphNameTable::Create(int32_t slots) {
  try {
    slots_.assign(static_cast<size_t>(slots < 1 ? 1 : slots), Slot());
  } catch (const std::bad_alloc&) {
    slots_.clear();
    return false;
  }
  count_ = 0;
  return true;
}

int32_t GlyphNameTable::Probe(const std::vector<Slot>& slots, const char* name,
                              bool* found) const {
  const size_t n = slots.size();
  size_t i = GlyphNameHash(name) % n;
  for (size_t step = 0; step < n; ++step, i = (i + 1) % n) {
    if (!slots[i].used) {
      *found = false;
      return static_cast<int32_t>(i);
    }
    if (slots[i].name == name) {
      *found = true;
      return static_cast<int32_t>(i);
    }
  }
  *found = false;
  return -1;
}

bool GlyphNameTable::Insert(const char* name, int32_t value) {
  if (name == nullptr || slots_.empty()) return false;
  bool found = false;
  int32_t at = Probe(slots_, name, &found);
  if (found) {
    slots_[at].value = value;
    return true;
  }
  try {
    if (count_ >= SlotCount() / 2) {
      std::vector<Slot> grown(slots_.size() * 2 + 1);
      for (Slot& slot : slots_) {
        if (!slot.used) continue;
        bool dup = false;
        int32_t to = Probe(grown, slot.name.c_str(), &dup);
        grown[to] = std::move(slot);
      }
      slots_.swap(grown);
      at = Probe(slots_, name, &found);
    }
    Slot& slot = slots_[at];
    slot.name = name;
    slot.value = value;
    slot.used = true;
  } catch (const std::bad_alloc&) {
    return false;
  }
  ++count_;
  return true;
}

bool GlyphNameTable::Find(const char* name, int32_t* value) const {
  if (name == nullptr || slots_.empty()) return false;
  bool found = false;
  int32_t at = Probe(slots_, name, &found);
  if (!found) return false;
  *value = slots_[at].value;
  return true;
}
