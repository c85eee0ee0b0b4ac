// Every colour space and function reachable from the sample PDFs' page
// resources (forms, patterns, shadings, images and soft masks followed)
// parses, and random colours and inputs give finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "Engine/Pdf/Graphics/SLPageWalk.h"
#include "Engine/Pdf/Header/PDFFunction.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Objects/PdfCorpusUtil.h"
#include "Engine/Pdf/Objects/PdfParserTestUtil.h"

namespace fs = std::filesystem;
using pdfcorpus::PasswordOf;

namespace {

OLDict* DictOf(OLObject* o) {
  if (o == nullptr) return nullptr;
  if (o->GetType() == OL_DICT) return static_cast<OLDict*>(o);
  if (o->GetType() == OL_STREAM) return static_cast<OLStream*>(o)->GetDict();
  return nullptr;
}

bool IsUnit(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

class Walker {
 public:
  explicit Walker(PDFParser* parser) : names_(parser->GetNameTable()) {}

  void Resources(OLObject* object) {
    OLDict* resources = DictOf(object);
    if (resources == nullptr || !seen_.insert(resources).second) return;
    Each(resources->Get(pdfname::ColorSpace), [&](OLObject* o) { Space(o, "ColorSpace"); });
    Each(resources->Get(pdfname::XObject), [&](OLObject* o) { XObject(o); });
    Each(resources->Get(pdfname::Pattern), [&](OLObject* o) {
      OLDict* d = DictOf(o);
      if (d == nullptr) return;
      Resources(d->Get(pdfname::Resources));
      Shading(d->Get(pdfname::Shading));
    });
    Each(resources->Get(pdfname::Shading), [&](OLObject* o) { Shading(o); });
    Each(resources->Get(pdfname::ExtGState), [&](OLObject* o) {
      OLDict* gs = DictOf(o);
      if (gs == nullptr) return;
      OLDict* mask = DictOf(gs->Get(pdfname::SMask));
      if (mask == nullptr) return;
      OLObject* tr = mask->Get(pdfname::TR);
      if (tr != nullptr && !(tr->GetType() == OL_NAME)) Function(tr, "SMask /TR");
      XObject(mask->Get(pdfname::G));
    });
    Each(resources->Get(pdfname::Font), [&](OLObject* o) {
      if (OLDict* font = DictOf(o)) Resources(font->Get(pdfname::Resources));
    });
  }

  int spaces = 0, functions = 0;
  std::map<std::string, int> families;
  std::vector<std::string> failures;

 private:
  template <typename F>
  void Each(OLObject* dictObject, F f) {
    OLDict* dict = DictOf(dictObject);
    if (dict == nullptr) return;
    for (const auto& entry : dict->Entries()) f(dict->Get(entry.first));
  }

  void XObject(OLObject* o) {
    OLDict* d = DictOf(o);
    if (d == nullptr || !seen_.insert(d).second) return;
    OLObject* subtype = d->Get(pdfname::Subtype);
    if (subtype != nullptr && subtype->GetType() == OL_NAME &&
        static_cast<OLName*>(subtype)->Is(pdfname::Image)) {
      OLObject* cs = d->Get(pdfname::ColorSpace);
      if (cs != nullptr) Space(cs, "image");
      return;
    }
    Resources(d->Get(pdfname::Resources));
  }

  void Shading(OLObject* o) {
    OLDict* d = DictOf(o);
    if (d == nullptr || !seen_.insert(d).second) return;
    Space(d->Get(pdfname::ColorSpace), "shading");
    OLObject* f = d->Get(pdfname::Function);
    if (f == nullptr) return;
    if (f->GetType() == OL_ARRAY) {
      auto* a = static_cast<OLArray*>(f);
      for (int32_t i = 0; i < a->GetCount(); ++i) Function(a->Get(i), "shading");
    } else {
      Function(f, "shading");
    }
  }

  void Space(OLObject* o, const char* where) {
    if (o == nullptr || !seen_.insert(o).second) return;
    std::unique_ptr<SLColorSpace> space(SLColorSpace::Parse(o));
    if (space == nullptr) {
      failures.push_back(std::string("colour space of ") + where);
      return;
    }
    ++spaces;
    ++families[std::to_string(space->GetFamily())];
    double low[8], extent[8];
    space->GetDefaultDecode(low, extent, 1);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 1000; ++i) {
      SLColor color;
      for (int c = 0; c < space->GetComponentCount(); ++c)
        color.values[c] = low[c] + unit(random_) * extent[c];
      SLRGB rgb;
      SLCMYK cmyk;
      double gray = -1;
      space->GetRGB(color.values, &rgb, i % 2 == 0);
      space->GetCMYK(color.values, &cmyk);
      space->GetGray(color.values, &gray);
      if (!IsUnit(rgb.r) || !IsUnit(rgb.g) || !IsUnit(rgb.b) || !IsUnit(cmyk.c) ||
          !IsUnit(cmyk.m) || !IsUnit(cmyk.y) || !IsUnit(cmyk.k) || !IsUnit(gray)) {
        failures.push_back(std::string("colour outside 0..1 in ") + where);
        return;
      }
    }
  }

  void Function(OLObject* o, const char* where) {
    if (o == nullptr || !seen_.insert(o).second) return;
    std::unique_ptr<PDFFunction> f(PDFFunction::Parse(o));
    if (f == nullptr) {
      failures.push_back(std::string("function of ") + where);
      return;
    }
    ++functions;
    for (int i = 0; i < 1000; ++i) {
      double in[8] = {}, out[8] = {};
      for (int c = 0; c < f->GetInputCount(); ++c) {
        const double* d = f->GetDomain(c);
        in[c] = d[0] + std::uniform_real_distribution<double>(0, 1)(random_) * (d[1] - d[0]);
      }
      f->Transform(in, out);
      for (int j = 0; j < f->GetOutputCount(); ++j) {
        const bool inRange =
            !f->HasRange() || (out[j] >= f->GetRange(j)[0] && out[j] <= f->GetRange(j)[1]);
        if (!std::isfinite(out[j]) || !inRange) {
          failures.push_back(std::string("function value out of range in ") + where);
          return;
        }
      }
    }
  }

  PDFNameTable* names_;
  std::set<OLObject*> seen_;
  std::mt19937 random_{55};
};

TEST(SLColorCorpus, EverySpaceAndFunctionParses) {
  const fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no sample PDFs at " << corpus;
  int spaces = 0, functions = 0;
  for (const fs::path& file : pdfcorpus::PdfFiles(corpus)) {
    pdfparsertest::OpenFile open(file.string(), PasswordOf(file.stem().string()));
    if (!open.parser.IsValid() || open.auth != 0) continue;
    Walker walker(&open.parser);
    for (const auto& page : slwalk::WalkPages(open.parser)) walker.Resources(page.resources);
    for (const auto& failure : walker.failures)
      ADD_FAILURE() << file.filename().string() << ": " << failure;
    if (walker.spaces + walker.functions > 0) {
      std::printf("  %s: %d colour spaces, %d functions; families", file.filename().c_str(),
                  walker.spaces, walker.functions);
      for (const auto& [family, n] : walker.families) std::printf(" %s:%d", family.c_str(), n);
      std::printf("\n");
    }
    spaces += walker.spaces;
    functions += walker.functions;
  }
  std::printf("%d colour spaces, %d functions\n", spaces, functions);
  EXPECT_GT(spaces, 0);
  EXPECT_GT(functions, 0);
}

}  // namespace
