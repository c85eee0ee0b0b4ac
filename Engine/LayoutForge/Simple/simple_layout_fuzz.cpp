// Fuzzes the plain-text block processor: the first 16 bytes are settings, the
// rest is the text (UTF-8, or raw 32-bit code points when the first bit of
// byte 15 is set). The font engine is the fake one of the tests, so every
// run measures the same way; the hyphenation patterns are the build's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/LayoutForge/Simple/FakeFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/Simple/Header/SimpleBlockProcessor.h"

namespace {

// Longer inputs add nothing but time.
constexpr size_t kMaxInput = 64 * 1024;

void StartKit() {
  static bool started = false;
  if (started) return;
  started = true;
#ifdef SORVEL_RESOURCE_ROOT
  LG_Initialize(L"" SORVEL_RESOURCE_ROOT);
#else
  LG_Initialize(nullptr);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > kMaxInput) return 0;
  StartKit();
  const uint8_t* s = data;
  std::wstring text;
  if (s[15] & 0x80) {
    for (size_t i = 16; i + 4 <= size; i += 4) {
      uint32_t c;
      std::memcpy(&c, data + i, 4);
      if (c == 0) c = ' ';
      text.push_back(static_cast<wchar_t>(c));
    }
  } else if (size > 16) {
    UnicodeString u;
    if (!u.SetUtf8(reinterpret_cast<const char*>(data + 16), size - 16)) return 0;
    for (uint64_t i = 0; i < u.GetLength(); ++i) {
      const wchar_t c = u.GetBuffer()[i];
      text.push_back(c == 0 ? L' ' : c);
    }
  }

  FakeFontEngine engine;
  engine.kerning = (s[14] & 1) != 0;
  ISimpleBlockProcessor* p = LG_CreateSimpleBlockProcessor(&engine);
  if (p == nullptr) return 0;
  const double fontSize = 1 + s[4] % 64;
  p->SetFont(1, L"cjk", fontSize);
  if (s[14] & 2) p->SetFont(0, L"latin", fontSize);
  if (s[14] & 4) p->SetFontSize(fontSize * 1.5);
  // Widths and heights up to 65535 px, and a few beyond the 16-bit range.
  double width = (s[0] | s[1] << 8);
  double height = (s[2] | s[3] << 8);
  if (s[14] & 8) width *= 64;
  if (s[14] & 16) height *= 1024;
  const LG_BOX box(0, 0, width, height);
  p->SetBoundaryRect(&box);
  p->SetAlignment(s[5] & 3);
  p->SetTypesetFlags(s[6]);
  p->SetBlankLineMode(s[7] % 4);
  p->SetHyphenationMode(s[7] / 4 % 5);
  p->SetPunctuationStyle(s[8] % 3);
  p->SetWritingMode((s[8] / 4) & 1);
  p->SetLineGap(s[9] / 32.0 - 1);
  p->SetParaSpacing(s[10] / 32.0 - 1);
  p->SetTabStop(s[11] / 16.0 - 1);
  p->SetFirstLineIndent(s[12] / 16.0 - 1);
  p->SetJustifyLimit(s[13] / 64.0 - 1);

  const LG_TEXT_OPTIONS options{0, static_cast<uint8_t>(s[5] >> 7), 1};
  const int32_t flags = (s[5] >> 6) & 1;
  // Lay the text box after box, as a reader pages through it.
  size_t used = 0;
  for (int boxes = 0; boxes < 64 && used < text.size(); ++boxes) {
    const int32_t result = p->LayoutText(text.c_str() + used, &options, flags);
    ISimpleBlockLayoutEnumerator* e = p->GetEnumerator();
    e->Reset();
    LG_GLYPH_BITMAP bitmap{};
    int32_t left = 0, top = 0;
    while (e->MoveNext()) {
      LG_SIMPLE_CHAR c{};
      e->GetCurrent(&c);
      LG_SIMPLE_LINE line{};
      e->FindByPosition(&line);
      if (c.visible) e->RenderCurrent(&bitmap, &left, &top);
    }
    while (e->MoveToNextLine()) {
    }
    const int32_t count = e->GetCount();
    if ((result != 1 && result != 2) || count <= 0) break;
    used += static_cast<size_t>(count);
    if (used > text.size()) __builtin_trap();  // more consumed than given
  }
  double lo = 0, hi = 0;
  p->MeasureText(text.c_str(), &options, &lo, &hi);
  LG_DestroySimpleBlockProcessor(p);
  return 0;
}
