// Shared pieces of the annotation write-back tests: a one-page document
// made in memory, appearance streams built in memory, and entries shown as
// short texts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace annottest {

using slpage::BuildPdf;

inline std::string Narrow(const wchar_t* w) {
  if (w == nullptr) return "(null)";
  UnicodeString u(w);
  const char* s = u.GetUtf8();
  return s != nullptr ? s : "";
}

// The entry as a short text: names with their slash, numbers, strings in
// parentheses, arrays in brackets, dictionaries with sorted keys (their
// stored order follows interned addresses); "-" when missing.
inline std::string Show(OLObject* o) {
  if (o == nullptr) return "-";
  char buf[64];
  switch (o->GetType()) {
    case OL_NAME:
      return std::string("/") + static_cast<OLName*>(o)->GetName();
    case OL_INTEGER:
      return std::to_string(static_cast<OLInteger*>(o)->GetValue());
    case OL_DOUBLE:
      std::snprintf(buf, sizeof buf, "%g", static_cast<OLDouble*>(o)->GetValue());
      return buf;
    case OL_BOOLEAN:
      return static_cast<OLBoolean*>(o)->GetValue() ? "true" : "false";
    case OL_REF:
      return std::to_string(static_cast<OLRef*>(o)->GetRefNum()) + " R";
    case OL_STRING: {
      auto* s = static_cast<OLString*>(o);
      return "(" + std::string(reinterpret_cast<const char*>(s->GetBytes()),
                               static_cast<size_t>(s->GetLength())) +
             ")";
    }
    case OL_ARRAY: {
      auto* a = static_cast<OLArray*>(o);
      std::string out = "[";
      for (int32_t i = 0; i < a->GetCount(); ++i) out += (i ? " " : "") + Show(a->GetRaw(i));
      return out + "]";
    }
    case OL_DICT: {
      auto* d = static_cast<OLDict*>(o);
      std::vector<std::string> entries;
      for (int32_t i = 0; i < d->GetCount(); ++i)
        entries.push_back(std::string(" /") + d->GetKeyAt(i) + " " + Show(d->GetValueAt(i)));
      std::sort(entries.begin(), entries.end());
      std::string out = "<<";
      for (const std::string& e : entries) out += e;
      return out + " >>";
    }
    case OL_STREAM:
      return "stream";
    default:
      return "?";
  }
}

// A stream built in memory with the given content and a form dictionary
// (/BBox [0 0 100 50]); its dictionary belongs to the parser given.
inline OLStream* NewMemoryStream(PDFParser* owner, const std::string& content = "") {
  auto* dict = new OLDict(owner, 0, -1, -1);
  dict->Set(pdfname::Subtype, new OLName(pdfname::Form));
  auto* bbox = new OLArray(owner, 0, -1, -1);
  for (int v : {0, 0, 100, 50}) bbox->Push(new OLInteger(v));
  dict->Set(pdfname::BBox, bbox);
  IQvStream* memory = CreateAutoMemStream();
  memory->Open(QV_STATE_WRITE);
  if (!content.empty()) memory->Write(content.data(), static_cast<int64_t>(content.size()));
  memory->Close();
  return new OLStream(owner, 0, -1, -1, new CommonStream(memory, dict, true, 0));
}

// The decoded data of a stream, read from its start.
inline std::string StreamData(OLStream* s) {
  ICommonStream* in = s->GetDecodedStream(1.0);
  if (in == nullptr) return "<none>";
  in->Seek(0);
  std::string out;
  char chunk[4096];
  int64_t got = 0;
  while (in->Read(chunk, sizeof chunk, &got) && got > 0) out.append(chunk, static_cast<size_t>(got));
  return out;
}

// A document of one page whose /Annots holds objects 4... (the given
// dictionaries) with further objects after them.
class DocFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QVP_Initialize(nullptr);
    // The code tables (PDFDocEncoding among them) are built there.
    UnicodeString dir;
    dir.SetUtf8(SORVEL_BINARY_DIR);
    SetPdfResourceDir(dir);
  }
  void TearDown() override {
    DropMade();
    QVP_CloseDoc(&doc_);
    stream_.reset();
    QVP_Destroy();
  }
  DLAnnotList* Open(const std::vector<std::string>& annots,
                    const std::vector<std::string>& extra = {}, bool directAnnots = true) {
    std::string refs;
    for (size_t i = 0; i < annots.size(); ++i) refs += std::to_string(i + 4) + " 0 R ";
    size_t arrayNumber = 4 + annots.size() + extra.size();
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /MediaBox [0 0 300 300] /Annots " +
            (directAnnots ? "[" + refs + "]" : std::to_string(arrayNumber) + " 0 R") + " >>"};
    for (const std::string& a : annots) bodies.push_back(a);
    for (const std::string& e : extra) bodies.push_back(e);
    if (!directAnnots) bodies.push_back("[" + refs + "]");
    bytes_ = BuildPdf(bodies);
    DropMade();
    stream_.reset(CreateMemoryStream(bytes_.data(), static_cast<int64_t>(bytes_.size()),
                                     static_cast<int64_t>(bytes_.size())));
    QVP_CloseDoc(&doc_);
    EXPECT_EQ(QVP_OpenDoc(&doc_), 0);
    EXPECT_EQ(doc_->Open(stream_.get()), 0);
    auto* page = static_cast<DLPage*>(doc_->GetPage(1));
    return page != nullptr ? page->GetAnnotList() : nullptr;
  }
  DLDoc* Doc() { return static_cast<DLDoc*>(doc_); }
  PDFParser* Parser() { return Doc()->GetParser(); }
  // A dictionary and array the test owns, for annotations made in memory.
  OLDict* NewDict() {
    if (doc_ == nullptr) Open({});
    auto* d = new OLDict(Parser(), 0, -1, -1);
    owned_.push_back(d);
    return d;
  }
  OLArray* NewArray() {
    if (doc_ == nullptr) Open({});
    auto* a = new OLArray(Parser(), 0, -1, -1);
    owned_.push_back(a);
    return a;
  }
  // An annotation made from a dictionary the test built; deleted before the
  // dictionaries and the document.
  DLAnnotation* Make(OLDict* dict) {
    if (annots_ == nullptr) annots_ = NewArray();
    DLAnnotation* a = DLAnnotation::Create(Doc(), dict, annots_);
    made_.emplace_back(a);
    return a;
  }
  // A square annotation over [10 20 110 70] whose normal appearance is a
  // stream built in memory.
  DLAnnotation* MakeSquareWithAppearance() {
    if (doc_ == nullptr) Open({});
    OLDict* d = NewDict();
    d->Set(pdfname::Subtype, new OLName(pdfname::Square));
    auto* rect = new OLArray(Parser(), 0, -1, -1);
    for (int v : {10, 20, 110, 70}) rect->Push(new OLInteger(v));
    d->Set(pdfname::Rect, rect);
    auto* ap = new OLDict(Parser(), 0, -1, -1);
    ap->Set(pdfname::N, NewMemoryStream(Parser()));
    d->Set(pdfname::AP, ap);
    return Make(d);
  }

  // Annotations first, then the objects they read.
  void DropMade() {
    made_.clear();
    for (OLObject* o : owned_) SafeReleaseObject(o);
    owned_.clear();
    annots_ = nullptr;
  }

  std::string bytes_;
  std::unique_ptr<IQvStream> stream_;
  IQVPDoc* doc_ = nullptr;
  std::vector<OLObject*> owned_;
  OLArray* annots_ = nullptr;
  std::vector<std::unique_ptr<DLAnnotation>> made_;
};

}  // namespace annottest
