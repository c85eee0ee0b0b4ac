// Helpers of the font-object tests: a document of objects written as PDF
// text, a glyph engine that records what the fonts ask of it (and may pass
// the asks on to a real engine), and fonts held by one reference.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Pdf/Header/PDFObjectReader.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

namespace fonttest {

class RecordingEngine : public IQVFontEngine {
 public:
  struct Embedded {
    std::wstring name;
    const uint8_t* data;
    uint32_t length;
    int32_t kind;
    std::string tag;
    void* handle;
    int32_t key;
    int32_t encoding;
  };
  struct Family {
    std::wstring name;
    int32_t charset;
  };

  explicit RecordingEngine(IQVFontEngine* real = nullptr) : real_(real) {}
  void Initialize() override {}
  void Shutdown() override {}
  void SetFontManager(IQVFontManager*) override {}
  int32_t AddEmbeddedFont(const wchar_t* name, const uint8_t* data, uint32_t length, int32_t kind,
                          const char* tag, void* handle, int32_t key, int32_t encoding) override {
    embedded.push_back({name != nullptr ? name : L"", data, length, kind, tag != nullptr ? tag : "",
                        handle, key, encoding});
    int32_t result = answer;
    if (real_ != nullptr)
      result = real_->AddEmbeddedFont(name, data, length, kind, tag, handle, key, encoding);
    answers.push_back(result);
    return result;
  }
  int32_t LoadFamily(const wchar_t* family, int32_t* style, int32_t charset, void* unused,
                     int32_t lock) override {
    families.push_back({family != nullptr ? family : L"", charset});
    if (real_ != nullptr) return real_->LoadFamily(family, style, charset, unused, lock);
    return 1;
  }
  int32_t SetDefaultFont(const wchar_t*, int32_t, int32_t) override { return 0; }
  bool AppendGlyphPath(const QV_FONT_SPEC*, const QV_GLYPH_REQUEST*, IQVOutputPath*,
                       const QV_MATRIX*) override {
    return false;
  }
  bool GetGlyphOutline(const QV_FONT_SPEC*, const QV_GLYPH_REQUEST*, QV_OUTLINE*) override {
    return false;
  }
  int32_t GetGlyphBox(const QV_FONT_SPEC*, const QV_GLYPH_REQUEST*, QV_BOX*) override { return 0; }
  bool HasFace() override { return false; }
  int32_t ResetFont() override { return 0; }
  bool IsCJKRequest(const QV_GLYPH_REQUEST*) override { return false; }
  bool IsTextFamily(const wchar_t*) override { return true; }
  uint32_t GetGlyphIndex(uint32_t, uint32_t, uint32_t, const char*, int32_t) override { return 0; }
  uint32_t GetGlyphIndexForSpec(const QV_FONT_SPEC*, const QV_GLYPH_REQUEST*) override { return 0; }
  int32_t SelectFont(const wchar_t*, int32_t, void*, int32_t, bool) override { return 0; }
  int32_t SwitchToFallback(int32_t) override { return 0; }
  int32_t ApplySize() override { return 0; }
  bool RenderGlyph(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request, int32_t mode,
                   QV_GLYPH_MASK* mask, double* x, double* y, uint8_t gray) override {
    return real_ != nullptr && real_->RenderGlyph(fontSpec, request, mode, mask, x, y, gray);
  }
  bool RenderChar(uint32_t, int32_t, const wchar_t*, uint32_t, int32_t, int32_t, QV_GLYPH_MASK*,
                  double*, double*, uint8_t) override {
    return false;
  }
  void FreeGlyphBuffers(QV_GLYPH_MASK* mask) override {
    if (real_ != nullptr) real_->FreeGlyphBuffers(mask);
  }

  std::vector<Embedded> embedded;
  std::vector<Family> families;
  std::vector<int32_t> answers;
  int32_t answer = 1;

 private:
  IQVFontEngine* real_;
};

struct FontRelease {
  void operator()(SLFont* font) const {
    if (font != nullptr) font->Release();
  }
};
using FontPtr = std::unique_ptr<SLFont, FontRelease>;

// Objects numbered as the test writes them, with the document's caches.
class FontDoc {
 public:
  explicit FontDoc(IQVFontEngine* real = nullptr) : engine(real), cell_(&engine) {}

  OLObject* Parse(const std::string& text) {
    pdftest::Bytes bytes(text);
    PDFObjectReader reader(pdftest::MakeLexer(bytes, parser.GetNameTable()), &parser);
    return reader.ReadObject(false, false, 0, 0);
  }
  void Put(int32_t number, const std::string& text) {
    OLObject* object = Parse(text);
    object->SetIndirect(1, number, 0);
    parser.Put(number, 0, object);
  }
  // A stream whose data is given decoded.
  void PutStream(int32_t number, const std::string& dictText, const std::string& data) {
    OLObject* dict = Parse(dictText);
    if (dict == nullptr || dict->GetType() != OL_DICT) {
      SafeReleaseObject(dict);
      dict = new OLDict(&parser, 0, -1, -1);
    }
    static_cast<OLDict*>(dict)->SetOwner(&parser);
    data_.push_back(std::make_unique<pdftest::Bytes>(data));
    parser.Put(number, 0, new OLStream(&parser, 1, number, 0, data_.back()->Source(dict, true)));
  }
  // Object `number` as a font resource given by reference (caching on).
  FontPtr Font(int32_t number, bool caching = true) {
    OLRef ref(number, 0);
    OLObject* dict = parser.GetObject(number, 0);
    if (dict == nullptr || dict->GetType() != OL_DICT) return nullptr;
    std::string key = std::to_string(number) + " 0 obj";
    SLFont* font = SLFont::Create(&parser, &cell_, key.c_str(), &files, &faces, &ref,
                                  static_cast<OLDict*>(dict), caching);
    if (font != nullptr) font->Retain();
    return FontPtr(font);
  }
  // A font dictionary written directly (object 1) and made into a font.
  FontPtr Make(const std::string& text) {
    Put(1, text);
    return Font(1);
  }

  pdftest::FakeParser parser;
  RecordingEngine engine;
  SLFontFileCache files;
  SLFaceCache faces;

 private:
  IQVFontEngine* cell_;
  std::vector<std::unique_ptr<pdftest::Bytes>> data_;
};

inline SLCharInfo Decode(SLFont* font, const std::string& bytes, int32_t* used = nullptr,
                         std::vector<int32_t>* unicode = nullptr, uint32_t* glyph = nullptr,
                         const char** name = nullptr) {
  SLCharInfo info;
  int32_t values[8] = {};
  int32_t n = font->DecodeInto(reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<int32_t>(bytes.size()), &info, values, name, glyph);
  if (used != nullptr) *used = n;
  if (unicode != nullptr) unicode->assign(values, values + info.unicodeCount);
  return info;
}

}  // namespace fonttest
