// Type 3 fonts: glyphs are content streams; decoding is the simple fonts'.
#include "Engine/Pdf/Font/SLFontUtil.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/SLFont.h"

bool PDFType3Font::Load(SLFontFileCache* fileCache, SLFaceCache* faceCache, int32_t subtype,
                        OLDict* dict) {
  PDF8BitFont::Load(fileCache, faceCache, subtype, dict);
  encodingName = "Custom";
  if (const char* name = slfont::Name(dict->Get(pdfname::Name))) {
    baseName = name;
    displayName = name;
  } else {
    baseName = "T3Font";
    displayName = "T3Font";
  }
  SetWideBaseName();
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  for (int32_t i = 0; i < 6; ++i) fontMatrix[i] = identity[i];
  double value = 0;
  if (OLArray* matrix = slfont::Array(dict->Get(pdfname::FontMatrix))) {
    for (int32_t i = 0; i < 6 && i < matrix->GetCount(); ++i) {
      if (slfont::Number(matrix->Get(i), &value)) fontMatrix[i] = value;
    }
  }
  if (OLArray* box = slfont::Array(dict->Get(pdfname::FontBBox))) {
    for (int32_t i = 0; i < 4 && i < box->GetCount(); ++i) {
      if (slfont::Number(box->Get(i), &value)) bbox[i] = value;
    }
  }
  charProcs = dict->Get(pdfname::CharProcs);
  resources = dict->Get(pdfname::Resources);
  const double scale = 1000.0 * fontMatrix[0];
  for (double& w : widths) w *= scale;
  PrepareDecoding();
  return true;
}

OLObject* PDFType3Font::GetCharProc(int32_t code) {
  OLDict* procs = slfont::Dict(charProcs);
  const char* name = GetGlyphName(code);
  if (procs == nullptr || name == nullptr) return nullptr;
  return procs->GetByName(name);
}

OLDict* PDFType3Font::GetResources() { return slfont::Dict(resources); }
