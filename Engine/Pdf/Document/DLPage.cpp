#include "Engine/Pdf/Header/DLPage.h"

#include <new>
#include <utility>

#include "Engine/Pdf/Header/ContentTextStream.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/DLCatalog.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/PDFTextDistiller.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/SLResourceCache.h"

namespace {

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}

// Annotation flags that keep an annotation off the screen.
constexpr int64_t kAnnotHidden = 2;
constexpr int64_t kAnnotNoView = 32;

}  // namespace

DLPage::DLPage(PDFParser* parser, OLDict* dict, DLPageTree* parent, int32_t index,
               SLResourceCache* cache, DLDoc* document, DLCatalog* catalog)
    : parser_(parser),
      dict_(dict),
      parent_(parent),
      index_(index),
      cache_(cache),
      document_(document),
      catalog_(catalog) {}

DLPage::~DLPage() {
  FreeReflowPieces();
  delete contentText_;
  delete distiller_;
  delete annotList_;
  delete attributes_;
  delete displayList_;
  if (parser_ != nullptr) parser_->ReleasePageStreams(index_ + 1);
}

int32_t DLPage::LoadPageInfo() {
  if (infoLoaded_) return 1;
  attributes_ = new DLPageAttributes;
  attributes_->InitFrom(parent_ != nullptr ? parent_->GetAttributes() : nullptr);
  if (dict_ != nullptr) attributes_->Load(dict_);
  else attributes_->loaded = true;
  if (attributes_->blend) transparency_ = true;
  infoLoaded_ = true;
  // The display list is made by its first user: opening a document and
  // reading every page's boxes should not build 2,000 of them.
  return 1;
}

SLDisplayList* DLPage::GetDisplayList() {
  if (displayList_ == nullptr) displayList_ = new SLDisplayList(index_);
  return displayList_;
}

int32_t DLPage::BuildDisplayList(int32_t mode) {
  if (!LoadContent()) {
    displayListDone_ = true;
    return 0;
  }
  int32_t result = 0;
  if (mode == 1) {
    ClearContentText();
    return interpreter_.ParsePage(&contentPage_, 1);
  }
  if (!displayListDone_) {
    ClearContentText();
    ++displayListBuilds_;
    result = interpreter_.ParsePage(&contentPage_, 0);
    AppendAnnotations();
    displayListDone_ = result != 0;
  }
  GetDisplayList()->LoadImages(false);
  return result;
}

// Each annotation's appearance, or its own drawing when it has none, goes
// after the page's content, in the order of /Annots.
void DLPage::AppendAnnotations() {
  DLAnnotList* annotations = GetAnnotList();
  SLState* pageState = interpreter_.GetState();
  if (annotations == nullptr || pageState == nullptr) return;
  SLDisplayList* displayList = GetDisplayList();
  for (uint32_t i = 0; i < annotations->GetCount(); ++i) {
    DLAnnotation* annotation = annotations->At(i);
    if (annotation == nullptr) continue;
    // Hidden and NoView annotations are not shown, nor those of a layer
    // that is off.
    if ((annotation->GetFlags() & (kAnnotHidden | kAnnotNoView)) != 0) continue;
    OLDict* dict = annotation->GetDict();
    if (dict != nullptr && cache_ != nullptr && cache_->IsHiddenContent(dict->GetRawByName("OC")))
      continue;
    SLGraphicsList list(index_);
    int32_t drawn = 0;
    OLDict* form = catalog_ != nullptr && catalog_->GetRoot() != nullptr
                       ? AsDict(catalog_->GetRoot()->Get(pdfname::AcroForm))
                       : nullptr;
    if (WidgetNeedsBuiltAppearance(annotation, form)) {
      drawn = AppendWidgetValue(annotation, form, displayList, &list, pageState, parser_, cache_,
                                interpreter_.GetResourceScope());
    } else if (QVPAppearanceStream* appearance = annotation->GetAppearance()) {
      drawn = appearance->Draw(displayList, &list, new SLState(pageState), parser_, cache_,
                               interpreter_.GetResourceScope());
    } else {
      drawn = annotation->AppendGraphics(&list, pageState);
    }
    if (drawn == 0) {
      list.Clear();
      continue;
    }
    displayList->AddGraphicsList(&list);
    // The display list holds the states now; the objects keep its references.
    for (SLGraphicsEntry& entry : list.Entries()) ISLGraphics::Release(entry.object);
    list.Entries().clear();
  }
}

int32_t DLPage::LoadContent() {
  if (contentLoaded_) return 1;
  LoadPageInfo();
  // A page without /Type is still a page (the tree made it one).
  if (dict_ == nullptr || DLPageTree::KindOf(dict_) != 1) return 0;
  OLObject* contents = dict_->Get(pdfname::Contents);
  if (contents == nullptr || (contents->GetType() != OL_ARRAY && contents->GetType() != OL_STREAM))
    return 0;
  OLDict* resources = AsDict(dict_->Get(pdfname::Resources));
  if (resources == nullptr) resources = AsDict(attributes_->resources);
  if (resources == nullptr) return 0;
  contents_ = contents;
  resources_ = resources;
  OLObject* annots = dict_->Get(pdfname::Annots);
  if (annots != nullptr && annots->GetType() == OL_ARRAY) annots_ = annots;
  contentLoaded_ = true;
  return 1;
}

int32_t DLPage::GetPageBox(int32_t kind, QV_BOX* out) {
  if (attributes_ == nullptr || out == nullptr) return 0;
  const QV_BOX& m = attributes_->mediaBox;
  const QV_BOX& c = attributes_->hasCropBox ? attributes_->cropBox : attributes_->mediaBox;
  bool turned = attributes_->rotation == 90 || attributes_->rotation == 270;
  switch (kind) {
    case QVP_BOX_CROP:
      *out = c;
      break;
    case QVP_BOX_SIZE:
      *out = QV_BOX(0, c.y0 - c.y1, c.x1 - c.x0, 0);
      if (turned) std::swap(out->y0, out->x1);
      break;
    case QVP_BOX_MEDIA:
      *out = QV_BOX(m.x0 - c.x0, m.y0 - c.y1, m.x1 - c.x0, m.y1 - c.y1);
      if (turned) std::swap(out->y0, out->x1);
      break;
    default:
      break;
  }
  return 1;
}

void DLPage::GetBox(int32_t kind, QV_BOX* out) {
  if (attributes_ == nullptr || out == nullptr) return;
  if (kind == 0) {
    *out = attributes_->mediaBox;
  } else if (kind == 1) {
    const QV_BOX& c = attributes_->hasCropBox ? attributes_->cropBox : attributes_->mediaBox;
    if (attributes_->rotation == 90 || attributes_->rotation == 270)
      *out = QV_BOX(c.y1, c.x1, c.y0, c.x0);
    else
      *out = c;
  }
}

DLObjectId DLPage::GetObjectId() {
  DLObjectId id{0, 0, 0};
  if (dict_ != nullptr && dict_->IsIndirect()) {
    id.number = dict_->GetObjNum();
    id.generation = dict_->GetGenNum();
  }
  return id;
}

double DLPage::Scale() const { return attributes_ != nullptr ? attributes_->userUnit / 72.0 : 1.0 / 72.0; }
double DLPage::GetResolutionScale() { return Scale(); }
void DLPage::PageLengthToDevice(double* value) {
  if (value != nullptr) *value *= Scale();
}
void DLPage::PagePointToDevice(QV_POS* p) {
  if (p == nullptr) return;
  PageLengthToDevice(&p->x);
  PageLengthToDevice(&p->y);
}
void DLPage::PageRectToDevice(QV_BOX* b) {
  if (b == nullptr) return;
  PageLengthToDevice(&b->x0);
  PageLengthToDevice(&b->x1);
  PageLengthToDevice(&b->y0);
  PageLengthToDevice(&b->y1);
}
void DLPage::DeviceLengthToPage(double* value) {
  double unit = attributes_ != nullptr ? attributes_->userUnit : 1.0;
  if (value != nullptr && unit != 0) *value *= 72.0 / unit;
}
void DLPage::DevicePointToPage(QV_POS* p) {
  if (p == nullptr) return;
  DeviceLengthToPage(&p->x);
  DeviceLengthToPage(&p->y);
}
void DLPage::DeviceRectToPage(QV_BOX* b) {
  if (b == nullptr) return;
  DeviceLengthToPage(&b->x0);
  DeviceLengthToPage(&b->x1);
  DeviceLengthToPage(&b->y0);
  DeviceLengthToPage(&b->y1);
}

IQVPPageDistiller* DLPage::GetTextDistiller() { return GetOrCreateDistiller(); }

PDFTextDistiller* DLPage::GetOrCreateDistiller() {
  if (distiller_ != nullptr) return distiller_;
  if (!LoadContent()) return nullptr;
  ClearContentText();
  auto* distiller = new PDFTextDistiller(this);
  if (distiller->Distill(&contentPage_) == 0) {
    delete distiller;
    return nullptr;
  }
  distiller_ = distiller;
  return distiller_;
}

int32_t DLPage::CollectContentText(ContentTextStream* stream) {
  if (stream == nullptr || !LoadContent()) return 0;
  return stream->Collect(&contentPage_);
}

int32_t DLPage::UnloadContent() {
  // Reflow pieces point into the display list's images and fonts.
  FreeReflowPieces();
  textOut_.clear();
  ClearContentText();
  delete distiller_;
  distiller_ = nullptr;
  interpreter_.Clear();
  delete displayList_;
  displayList_ = nullptr;
  displayListDone_ = false;
  return 1;
}

int32_t DLPage::Release() {
  int32_t left = refs_.fetch_sub(1) - 1;
  if (left != 0) return left;
  if (catalog_ != nullptr) {
    // The slot is cleared and the page freed under the page mutex, so no
    // thread finds it half gone.
    std::lock_guard<std::mutex> lock(catalog_->PageMutex());
    catalog_->RemovePageHeld(index_, this);
    delete this;
  } else {
    delete this;
  }
  return 0;
}

int32_t DLPage::ReleaseHeld() {
  int32_t left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

DLAnnotList* DLPage::GetAnnotList() {
  if (annotList_ != nullptr || dict_ == nullptr || document_ == nullptr) return annotList_;
  OLObject* annots = dict_->Get(pdfname::Annots);
  if (annots == nullptr || annots->GetType() != OL_ARRAY) return nullptr;
  annotList_ = new (std::nothrow) DLAnnotList(document_, static_cast<OLArray*>(annots), 0);
  return annotList_;
}

IQVPAnnotList* DLPage::GetAnnotations() {
  if (!contentLoaded_) LoadContent();
  return GetAnnotList();
}

IQVPAnnotList* DLPage::GetOrCreateAnnotations() {
  if (!contentLoaded_) LoadContent();
  if (GetAnnotList() != nullptr || dict_ == nullptr || document_ == nullptr) return annotList_;
  auto* annots = new (std::nothrow) OLArray();
  if (annots == nullptr) return nullptr;
  dict_->Set(pdfname::Annots, annots);
  annotList_ = new (std::nothrow) DLAnnotList(document_, annots, 2);
  return annotList_;
}

void DLPage::ReleaseAnnotations() {
  // Only a list made here and never saved goes; a loaded one stays.
  if (annotList_ != nullptr && annotList_->GetMode() == 2) {
    delete annotList_;
    annotList_ = nullptr;
  }
}
