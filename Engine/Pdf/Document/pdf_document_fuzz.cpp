// Opens the input as a PDF with a fixed password and reads its count, the
// boxes of up to 1,000 pages, its document information and its outline
// (every item's destination page and action record), and draws its first
// page at 36 dpi (at most 2^17 pixels), then lists its images. Every page's annotations are
// loaded and every accessor of each is called, and each writes its entries
// back. The first pages' text is extracted, selected, hit-tested and
// searched, and the first page is reflowed. Cutting a page's rendering into
// line images draws it at about 2.6 million pixels, so one input in eight
// (by a hash of its bytes) takes that path: the page-image reflow pieces, and
// the reflow of a document without text; the others reflow their text only.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLAction.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/DLOutline.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/DLPageEx.h"
#include "Engine/Pdf/Header/DLPageText.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Header/ReflowPiece.h"
#include "Engine/Pdf/Header/SLDib.h"
#include "Engine/Pdf/Header/SLState.h"
#include "tools/fuzz/fuzz_flags.h"

namespace {

union ActionRecord {
  QVP_DEST_INFO dest;
  QVP_GOTOR_INFO gotor;
  QVP_LAUNCH_INFO launch;
  QVP_URI_INFO uri;
};

// Depth-first as a reader's contents view walks it, with full indices.
void WalkOutline(IQVPOutline* outline) {
  auto* o = static_cast<DLOutline*>(outline);
  if (o == nullptr) return;
  o->GetCount();
  o->FindItemForPage(1);
  auto record = std::make_unique<ActionRecord>();
  std::vector<int32_t> stack = {0};
  while (!stack.empty()) {
    int32_t i = stack.back();
    stack.pop_back();
    QVPOUTLINEITEMINFO info{};
    o->GetItem(i, &info);
    o->GetDestPageIndex(i);
    int32_t type = -1;
    if (o->GetDestination(i, 0, &type, nullptr) == 1) o->GetDestination(i, 0, &type, record.get());
    if (o->GetRelated(i, &info, 1) == 1) stack.push_back(i + 1);
    if (o->GetRelated(i, &info, 0) == 1) stack.push_back(o->GetItemAt(i)->children.front());
  }
}

volatile uintptr_t gSink;

void Touch(const void* p) { gSink = gSink + reinterpret_cast<uintptr_t>(p); }
void Touch(double v) { gSink = gSink + static_cast<uintptr_t>(std::isfinite(v) ? 1 : 0); }
void Touch(int64_t v) { gSink = gSink + static_cast<uintptr_t>(v); }

// Reads every accessor the annotation's interfaces offer.
void VisitAnnotation(DLAnnotation* a) {
  const double* v = nullptr;
  QVP_ANNOT_RECT r;
  QVP_FILE_DATA data;
  Touch(static_cast<int64_t>(a->GetSubtype() + a->GetFlags() + a->IsMarkup()));
  Touch(a->GetName());
  Touch(a->GetContents());
  Touch(a->GetModDate());
  a->GetRect(&r);
  Touch(a->GetBorderWidth());
  for (uint32_t i = 0, n = a->GetBorderDash(&v); i < n; ++i) Touch(v[i]);
  for (uint32_t i = 0, n = a->GetColor(&v); i < n; ++i) Touch(v[i]);
  if (QVPAppearanceStream* ap = a->GetAppearance()) {
    double fit[6], m[6];
    Touch(static_cast<int64_t>(ap->GetFittingMatrix(fit, m) + ap->UsesBlend()));
  }
  SLState state;
  a->ApplyState(&state);
  DLAnnotation::HitTestLink(a, (r.left + r.right) / 2, (r.top + r.bottom) / 2, &r, 3);
  if (auto* m = dynamic_cast<IQVPMarkupAnnot*>(a)) {
    Touch(m->GetPopup());
    Touch(m->GetTitle());
    Touch(m->GetOpacity());
    Touch(m->GetCreationDate());
    Touch(m->GetInReplyTo());
    Touch(static_cast<int64_t>(m->GetReplyType()));
    Touch(m->GetIntent());
  }
  if (auto* l = dynamic_cast<IQVPLineAnnot*>(a)) {
    if (const double* p = l->GetLinePoints()) Touch(p[0] + p[3]);
    for (uint32_t i = 0, n = l->GetInteriorColor(&v); i < n; ++i) Touch(v[i]);
    Touch(static_cast<int64_t>(l->GetLineEnding(0) + l->GetLineEnding(1)));
  }
  if (auto* p = dynamic_cast<IQVPPolyAnnot*>(a)) {
    for (uint32_t i = 0, n = p->GetVertices(&v); i < 2 * n; ++i) Touch(v[i]);
    for (uint32_t i = 0, n = p->GetInteriorColor(&v); i < n; ++i) Touch(v[i]);
    Touch(static_cast<int64_t>(p->IsCloudy() + p->GetLineEnding(0) + p->GetLineEnding(1)));
    Touch(p->GetCloudIntensity());
  }
  if (auto* q = dynamic_cast<IQVPRectAnnot*>(a)) {
    for (uint32_t i = 0, n = q->GetInteriorColor(&v); i < n; ++i) Touch(v[i]);
    Touch(static_cast<int64_t>(q->IsCloudy()));
    Touch(q->GetCloudIntensity());
    q->GetRectDifferences(&r);
  }
  if (auto* k = dynamic_cast<IQVPInkAnnot*>(a)) {
    for (uint32_t i = 0; i <= k->GetPathCount(); ++i)
      for (uint32_t j = 0, n = k->GetPath(i, &v); j < 2 * n; ++j) Touch(v[j]);
  }
  if (auto* l = dynamic_cast<IQVPLinkAnnot*>(a)) {
    for (uint32_t i = 0, n = l->GetQuadPoints(&v); i < 8 * n; ++i) Touch(v[i]);
    Touch(static_cast<int64_t>(l->GetHighlightMode()));
    if (DLAction* action = static_cast<DLLinkAnnotation*>(a)->GetAction()) {
      auto record = std::make_unique<ActionRecord>();
      action->GetInfo(record.get());
    }
  }
  if (auto* p = dynamic_cast<IQVPPopupAnnot*>(a)) {
    Touch(p->GetParent());
    Touch(static_cast<int64_t>(p->IsOpen()));
  }
  if (auto* m = dynamic_cast<IQVPMovieAnnot*>(a)) {
    QVP_POSTER_INFO poster;
    Touch(m->GetTitle());
    if (const int32_t* aspect = m->GetAspect()) Touch(static_cast<int64_t>(aspect[0]));
    Touch(static_cast<int64_t>(m->GetRotation() + m->GetPoster(&poster) + m->HasEmbeddedFile() +
                               m->GetFileSize()));
    Touch(m->GetFileName());
    Touch(m->GetUnicodeFileName());
    Touch(m->GetFileSubtype());
    Touch(m->GetFileCreationDate());
    Touch(m->GetFileModDate());
    Touch(m->GetFileCheckSum());
    m->GetFileData(&data);
  }
  if (auto* s = dynamic_cast<IQVPScreenAnnot*>(a)) {
    Touch(static_cast<int64_t>(s->HasEmbeddedFile() + s->GetFileSize()));
    Touch(s->GetFileSubtype());
    Touch(s->GetFileCreationDate());
    Touch(s->GetFileModDate());
    Touch(s->GetFileCheckSum());
    s->GetFileData(&data);
    Touch(static_cast<DLScreenAnnotation*>(a)->GetFileName());
  }
  if (auto* w = dynamic_cast<IQVPWatermarkAnnot*>(a)) {
    if (const double* m = w->GetMatrix()) Touch(m[5]);
    Touch(w->GetHorizontalOffset() + w->GetVerticalOffset());
  }
  if (auto* t = dynamic_cast<IQVPTextAnnot*>(a))
    Touch(static_cast<int64_t>(t->IsOpen() + t->GetIcon() + t->GetState() + t->GetStateModel()));
  if (auto* f = dynamic_cast<IQVPFreeTextAnnot*>(a)) {
    Touch(f->GetDefaultAppearance());
    for (uint32_t i = 0, n = f->GetCalloutLine(&v); i < 2 * n; ++i) Touch(v[i]);
    f->GetRectDifferences(&r);
    Touch(static_cast<int64_t>(f->GetQuadding() + f->IsCloudy() + f->GetLineEnding(0) +
                               f->GetLineEnding(1)));
    Touch(f->GetCloudIntensity());
  }
  if (auto* t = dynamic_cast<IQVPTextMarkupAnnot*>(a))
    for (uint32_t i = 0, n = t->GetQuadPoints(&v); i < 8 * n; ++i) Touch(v[i]);
  if (auto* c = dynamic_cast<IQVPCaretAnnot*>(a)) {
    Touch(static_cast<int64_t>(c->GetSymbol()));
    c->GetRectDifferences(&r);
  }
  if (auto* s = dynamic_cast<IQVPStampAnnot*>(a)) Touch(static_cast<int64_t>(s->GetIcon()));
  if (auto* f = dynamic_cast<IQVPFileAttAnnot*>(a)) {
    Touch(static_cast<int64_t>(f->GetIcon() + f->HasEmbeddedFile() + f->GetFileSize()));
    Touch(f->GetFileName());
    Touch(f->GetUnicodeFileName());
    Touch(f->GetFileSubtype());
    Touch(f->GetFileCreationDate());
    Touch(f->GetFileModDate());
    Touch(f->GetFileCheckSum());
    f->GetFileData(&data);
    if (data.length > 0) Touch(static_cast<int64_t>(data.data[data.length - 1]));
  }
  if (auto* s = dynamic_cast<IQVPSoundAnnot*>(a)) {
    Touch(static_cast<int64_t>(s->GetIcon() + s->GetChannels() + s->GetBitsPerSample() +
                               s->GetEncoding()));
    Touch(s->GetSamplingRate());
  }
  a->Save();
}

void VisitAnnotations(DLPage* page) {
  DLAnnotList* list = page->GetAnnotList();
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->GetCount(); ++i) VisitAnnotation(list->At(i));
  QVP_ANNOT_RECT r;
  list->HitTest(100, 100, 3, &r);
}

// Pages whose text is read at most: each costs a text pass.
constexpr int32_t kTextPages = 20;

void VisitText(IQVPPage* page) {
  wchar_t* text = nullptr;
  int32_t length = 0;
  page->GetText(&text, &length, 1, 1);
  page->GetText(&text, &length, 0, 2);
  QV_FLOWPOSITION begin, end;
  const bool positions = page->GetBeginPosition(&begin) == 1 && page->GetEndPosition(&end) == 1;
  QV_BOX crop;
  page->GetPageBox(QVP_BOX_CROP, &crop);
  const auto clamp = [](double v) {
    return std::isfinite(v) ? static_cast<int64_t>(std::max(-1e9, std::min(1e9, v))) : 0;
  };
  QVP_RECT* rects = nullptr;
  int32_t count = 0;
  QV_FLOWPOSITION start, stop;
  for (int32_t kind : {1, 2})
    page->SelectTextInRect(clamp(crop.x0), clamp(crop.y0), clamp(crop.x1), clamp(crop.y1), kind,
                           1, 3, &rects, &count, &text, &length, &start, &stop);
  const int64_t cx = clamp((crop.x0 + crop.x1) / 2), cy = clamp((crop.y0 + crop.y1) / 2);
  page->HitTestText(cx, cy, 1, 2, &rects, &count, &text, &length, &start, &stop);
  page->HitTestTextAt(cx, cy, 1, &rects, &count, &text, &length);
  if (positions) page->GetTextRectsBetween(&begin, &end, 1, 1, &rects, &count);
  // The page's own first characters as the pattern, then a common letter.
  std::wstring pattern;
  if (page->GetText(&text, &length, 0, 1) == 1 && text != nullptr)
    pattern.assign(text, static_cast<size_t>(std::min<int32_t>(length, 3)));
  QVP_FIND_OPTION option;
  option.context = 20;
  QVP_FIND_RESULT* results = nullptr;
  for (const wchar_t* p : {pattern.c_str(), L"e"}) {
    option.pattern = p;
    if (page->FindText(&option, &results, &count) == 1)
      for (int32_t i = 0; i < count; ++i) Touch(results[i].text);
  }
  void* head = nullptr;
  page->GetContentTextStream(&head, 1);
}

void ListImages(IQVPPage* page) {
  int32_t count = 0;
  if (page->GetImageInfos(nullptr, &count) != 1 || count <= 0) return;
  std::vector<SLImageInfo> records(static_cast<size_t>(count));
  SLImageInfo* array = records.data();
  page->GetImageInfos(&array, &count);
  IQVPImageEnumerator* images = page->CreateImageEnumerator();
  if (images == nullptr) return;
  SLImageInfo current;
  for (int32_t more = images->MoveFirst(); more != 0; more = images->MoveNext())
    images->GetCurrent(&current);
  page->ReleaseImageEnumerator(images);
}

// The page's reflow pieces over its whole crop: text runs and images
// (mode 1) or its rendering (mode 2: one whole-page piece, as no page
// analyser is installed in this library), asked twice.
void VisitReflow(DLPage* page, int32_t mode) {
  QVP_REARRANGE_PARSER_OPTION option;
  option.mode = 2;
  option.crop = QV_BOX(0, 1, 1, 0);
  option.mirroredCrop = QV_BOX(0.1, 0.9, 0.9, 0.1);
  for (int32_t round = 0; round < 2; ++round) {
    for (const ReflowPiece* p = page->GetReflowPieces(&option, mode); p != nullptr; p = p->next) {
      if (const ReflowText* t = p->Text()) {
        for (uint32_t u : t->run.text) Touch(static_cast<int64_t>(u));
      } else if (const ReflowImage* image = p->Image()) {
        DIBInfo info;
        if (DIBReadInfo(image->header, &info) && info.height > 0)
          Touch(static_cast<int64_t>(image->pixels[info.stride * (info.height - 1)]));
      }
    }
  }
}

// Pixels of the drawing at most; larger pages are drawn smaller.
constexpr double kMaxPixels = 1 << 17;

// Whether this input takes the page-image paths: one in eight, fixed by its
// bytes so that a replay takes the same path.
bool CutsPageImages(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return (h & 7) == 0;
}

void DrawFirstPage(IQVPDoc* doc) {
  auto* page = static_cast<DLPage*>(doc->GetPage(1));
  if (page == nullptr || page->GetAttributes() == nullptr) return;
  QV_BOX size;
  page->GetPageBox(QVP_BOX_SIZE, &size);
  double unit = page->GetAttributes()->userUnit;
  if (!(std::isfinite(unit) && unit > 0)) unit = 1;
  double zoom = 1;
  double w = size.x1 * 36 * unit / 72, h = size.y0 * 36 * unit / 72;
  if (!(w >= 1 && h >= 1 && std::isfinite(w * h))) return;
  if (w * h > kMaxPixels) {
    zoom = std::sqrt(kMaxPixels / (w * h));
    w *= zoom;
    h *= zoom;
  }
  // A page of extreme proportions keeps its area but not a side past the
  // pixel budget (the other side is then below one pixel).
  const auto side = [](double v) {
    return static_cast<int64_t>(std::clamp(std::ceil(v), 1.0, kMaxPixels));
  };
  const int64_t width = side(w), height = side(h);
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height), 0xFFFFFFFFu);
  QV_BITMAP bitmap{width, height, QV_PIXEL_ARGB32, width * 4, 36, pixels.data()};
  QVP_RENDER_REQUEST request;
  request.pageNumber = 1;
  request.target = &bitmap;
  request.x1 = size.x1;
  request.y1 = size.y0;
  request.scaleX = request.scaleY = zoom;
  request.flags = 14;
  request.releaseImages = 0;
  doc->RenderPage(&request);
  ListImages(page);
}

// The first reflowed page forward, its text, and the page that ends where
// it ends, built backwards.
void ReflowFirstPage(IQVPDoc* doc, bool pageImages) {
  // A document whose pages carry no text reflows by page images.
  if (!pageImages && doc->GetReflowMode() == 2) return;
  doc->SetFont(L"DejaVu Sans", 0);
  QVP_REARRANGE_PARSER_OPTION option;
  option.pageBox = QV_BOX(0, 400, 300, 0);
  option.mode = 2;
  option.crop = QV_BOX(0, 1, 1, 0);
  option.mirroredCrop = option.crop;
  QV_FLOWPOSITION start;
  start.chapter = 1;
  IQVPPageEx* page = nullptr;
  if (doc->CreateReflowPage(&start, &option, 2, &page) != 0) return;
  QV_FLOWPOSITION end;
  page->GetEndPosition(&end);
  wchar_t* text = page->GetText();
  page->FreeText(text);
  doc->ReleaseReflowPage(page, 0);
  IQVPPageEx* before = nullptr;
  if (doc->CreateReflowPage(&end, &option, 0, &before) == 0) doc->ReleaseReflowPage(before, 0);
}

}  // namespace

// The engine and the reflow's face, once for every input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  sorvel_fuzz::FewRareFeatures(argc, argv);
  QVP_Initialize(nullptr);
  QVP_RegisterFont(L"DejaVu Sans", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<IQvStream> stream(
      CreateMemoryStream(data, static_cast<int64_t>(size), static_cast<int64_t>(size)));
  if (!stream) return 0;
  IQVPDoc* doc = nullptr;
  if (QVP_OpenDoc(&doc) != 0) return 0;
  static const uint8_t kPassword[] = "user";
  const bool pageImages = CutsPageImages(data, size);
  if (doc->OpenWithPassword(stream.get(), kPassword, 4) == 0) {
    int32_t n = doc->GetPageCount();
    for (int32_t i = 1; i <= n && i <= 1000; ++i) {
      IQVPPage* page = doc->GetPage(i);
      if (page == nullptr) continue;
      QV_BOX box;
      page->GetPageBox(0, &box);
      page->GetPageBox(1, &box);
      page->GetPageBox(2, &box);
      static_cast<DLPage*>(page)->LoadContent();
      VisitAnnotations(static_cast<DLPage*>(page));
      if (i <= kTextPages) {
        VisitText(page);
        VisitReflow(static_cast<DLPage*>(page), 1);
      }
      if (i == 1 && pageImages) VisitReflow(static_cast<DLPage*>(page), 2);
    }
    QVP_DOCINFO* info = nullptr;
    doc->GetDocInfo(&info);
    WalkOutline(doc->GetOutline());
    DrawFirstPage(doc);
    ReflowFirstPage(doc, pageImages);
    doc->ReleaseAllPages();
  }
  QVP_CloseDoc(&doc);
  return 0;
}
