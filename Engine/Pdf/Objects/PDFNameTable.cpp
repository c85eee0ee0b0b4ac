#include "Engine/Pdf/Header/PDFNameTable.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace pdfname {
#define PDF_DEFINE_NAME(n) const char n[] = #n;
PDF_WELL_KNOWN_NAMES(PDF_DEFINE_NAME)
#undef PDF_DEFINE_NAME
}  // namespace pdfname

#define PDF_NAME_POINTER(n) pdfname::n,
const char* const kPdfWellKnownNames[] = {PDF_WELL_KNOWN_NAMES(PDF_NAME_POINTER)};
#undef PDF_NAME_POINTER
const int32_t kPdfWellKnownNameCount =
    static_cast<int32_t>(sizeof(kPdfWellKnownNames) / sizeof(kPdfWellKnownNames[0]));

const char kPdfEmptyName[] = "";

namespace {

// Open-addressing table of the well-known names, read-only once built; a
// power of two well above the name count keeps probe runs short.
constexpr uint32_t kSlots = 1024;
static_assert(kSlots > 2 * 400);

uint32_t HashName(const char* text, size_t* length) {
  uint32_t h = 2166136261u;
  size_t n = 0;
  for (; text[n] != 0; ++n) {
    h ^= static_cast<uint8_t>(text[n]);
    h *= 16777619u;
  }
  *length = n;
  return h;
}

struct WellKnownIndex {
  int16_t slots[kSlots];
  WellKnownIndex() {
    for (auto& s : slots) s = -1;
    for (int32_t i = 0; i < kPdfWellKnownNameCount; ++i) {
      size_t length = 0;
      uint32_t at = HashName(kPdfWellKnownNames[i], &length) & (kSlots - 1);
      while (slots[at] >= 0) at = (at + 1) & (kSlots - 1);
      slots[at] = static_cast<int16_t>(i);
    }
  }
};

const WellKnownIndex& Index() {
  static const WellKnownIndex index;
  return index;
}

}  // namespace

const char* FindWellKnownName(const char* text) {
  if (text == nullptr) return nullptr;
  size_t length = 0;
  uint32_t h = HashName(text, &length);
  return FindWellKnownName(text, length, h);
}

const char* FindWellKnownName(const char* text, size_t length, uint32_t h) {
  // Well-known names are 7-bit and short.
  if (length == 0 || length > 31) return nullptr;
  const WellKnownIndex& index = Index();
  for (uint32_t at = h & (kSlots - 1);; at = (at + 1) & (kSlots - 1)) {
    int16_t i = index.slots[at];
    if (i < 0) return nullptr;
    const char* name = kPdfWellKnownNames[i];
    if (std::strcmp(name, text) == 0) return name;
  }
}

bool PDFNameTable::Less::operator()(const char* a, const char* b) const {
  return std::strcmp(a, b) < 0;
}

PDFNameTable::PDFNameTable() : refs_(1) {}

PDFNameTable::~PDFNameTable() {
  for (const char* name : names_) std::free(const_cast<char*>(name));
}

const char* PDFNameTable::Lookup(const char* text) {
  if (text == nullptr) return kPdfEmptyName;
  if (const char* known = FindWellKnownName(text)) return known;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = names_.find(text);
  return it == names_.end() ? kPdfEmptyName : *it;
}

const char* PDFNameTable::Intern(const char* text) {
  if (text == nullptr) return kPdfEmptyName;
  if (const char* known = FindWellKnownName(text)) return known;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = names_.find(text);
  if (it != names_.end()) return *it;
  size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return kPdfEmptyName;
  std::memcpy(copy, text, length + 1);
  try {
    names_.insert(copy);
  } catch (const std::bad_alloc&) {
    std::free(copy);
    return kPdfEmptyName;
  }
  return copy;
}

void PDFNameTable::Retain() { refs_.fetch_add(1); }

void PDFNameTable::ReleaseRef() {
  if (refs_.fetch_sub(1) == 1) delete this;
}

PDFNameTable* PDFNameTable::Detached() {
  static PDFNameTable* table = new PDFNameTable;
  return table;
}
