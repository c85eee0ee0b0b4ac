// The images of sample PDFs that need each image codec (DCT with CMYK, JPX,
// JBIG2 with symbols, CCITT) decode at their full size through their
// filters, with content rather than a blank bitmap (the JPX sample is one
// flat black image, as other readers decode it too).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Engine/Pdf/Graphics/SLPageWalk.h"
#include "Engine/Pdf/Header/SLImage.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Objects/PdfParserTestUtil.h"

namespace fs = std::filesystem;

namespace {

// Images drawn with more than one pixel value.
int CountVariedImages(PDFParser* parser, OLObject* resources, int* seen) {
  if (resources == nullptr || resources->GetType() != OL_DICT) return 0;
  OLObject* xobjects = static_cast<OLDict*>(resources)->Get(pdfname::XObject);
  if (xobjects == nullptr || xobjects->GetType() != OL_DICT) return 0;
  auto* dict = static_cast<OLDict*>(xobjects);
  SLResources scope(nullptr, resources, nullptr, nullptr, 0);
  int varied = 0;
  for (int32_t i = 0; i < dict->GetCount(); ++i) {
    OLObject* o = dict->GetValueAt(i);
    if (o != nullptr && o->GetType() == OL_REF) o = static_cast<OLRef*>(o)->Resolve(parser);
    if (o == nullptr || o->GetType() != OL_STREAM) continue;
    auto* stream = static_cast<OLStream*>(o);
    OLObject* subtype = stream->GetDict()->GetByName("Subtype");
    if (subtype == nullptr || subtype->GetType() != OL_NAME ||
        std::string(static_cast<OLName*>(subtype)->GetName()) != "Image")
      continue;
    ++*seen;
    auto* image = static_cast<SLImage*>(ISLGraphics::Create(SL_IMAGE));
    ISLGraphics::Retain(image);
    image->SetResources(&scope);
    image->Init(stream, nullptr, false, false);
    EXPECT_TRUE(image->Load(SL_IMAGE_SIZE_ONLY, -1, -1));
    const int32_t w = image->GetWidth(), h = image->GetHeight();
    EXPECT_TRUE(image->Load(SL_IMAGE_DECODE, -1, -1)) << w << "x" << h;
    image->ConvertAtFullSize();
    DIBInfo info;
    if (DIBReadInfo(image->GetBitmapHeader(), &info) && image->GetBitmapPixels() != nullptr) {
      EXPECT_EQ(info.width, w);
      EXPECT_EQ(info.height, h);
      const uint8_t* px = image->GetBitmapPixels();
      const int64_t bytes = info.stride * info.height;
      for (int64_t k = 1; k < bytes; ++k) {
        if (px[k] != px[0]) {
          ++varied;
          break;
        }
      }
    }
    ISLGraphics::Release(image);
  }
  return varied;
}

TEST(SLImageCorpus, CodecImagesDecode) {
  const fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no sample PDFs at " << corpus;
  const struct {
    const char* name;
    bool flat;
  } files[] = {{"cmykjpeg.pdf", false},
               {"bug_jpx.pdf", true},
               {"jbig2_symbol_offset.pdf", false},
               {"ccitt_EndOfBlock_false.pdf", false}};
  for (const auto& [name, flat] : files) {
    SCOPED_TRACE(name);
    const fs::path path = corpus / name;
    if (!fs::exists(path)) continue;
    pdfparsertest::OpenFile open(path.string(), "");
    ASSERT_TRUE(open.parser.IsValid());
    int seen = 0, varied = 0;
    for (const auto& page : slwalk::WalkPages(open.parser, 4))
      varied += CountVariedImages(&open.parser, page.resources, &seen);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(varied, flat ? 0 : seen);
  }
}

}  // namespace
