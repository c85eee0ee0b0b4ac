#include "Platform/Web/Source/PageLayout.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETableEle.h"
#include "Engine/Fonts/SystemFonts/Header/QVSystemFonts.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace web {
namespace {

constexpr const char* kPageEntry = "page.html";

struct Font {
  std::wstring family;
  std::wstring file;
};
constexpr const wchar_t* kFallbackSans = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const wchar_t* kFallbackCjk = L"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A page that names no font gets what a desktop browser shows it in on this
// machine: the configuration's default face (its sans-serif), and its sans
// CJK face for the CJK charsets. The DejaVu and Noto files stand in where
// fontconfig answers nothing.
const Font& DefaultFace() {
  static const Font face = [] {
    const wchar_t* file = QVSystemFonts::ResolveFamily(L"sans-serif", QVSystemFonts::kRegular, false);
    return Font{L"QV-PAGE-DEFAULT", file && *file ? file : kFallbackSans};
  }();
  return face;
}
const Font& CjkFace() {
  static const Font face = [] {
    const wchar_t* file = QVSystemFonts::CjkFont(QVSystemFonts::kRegular, true);
    return Font{L"QV-PAGE-CJK", file && *file ? file : kFallbackCjk};
  }();
  return face;
}

bool Exists(const std::wstring& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path), ec);
}

// Pages are laid out by their own CSS; only this thread sees the switch,
// so books the reader lays out meanwhile keep the reader's setting.
struct PageBookStyle {
  PageBookStyle() { QVE_SetThreadUseBookStyle(1); }
  ~PageBookStyle() { QVE_SetThreadUseBookStyle(-1); }
  PageBookStyle(const PageBookStyle&) = delete;
  PageBookStyle& operator=(const PageBookStyle&) = delete;
};

}  // namespace

struct PageLayout::Impl {
  std::unique_ptr<QVEHTMLBookAdapter> book;
  std::unique_ptr<QVEHTMLParseDriver> driver;
  QVEHTMLPaginator paginator;
  std::unique_ptr<QVEBlockEle> root;
  std::map<std::string, ElementBox> boxes;
  // Boxes are worked out on the first question: a page nobody measures or
  // touches never pays for them.
  std::vector<std::string> elementIds;
  bool boxesReady = false;
  void computeBoxes();
  std::map<uint32_t, std::wstring> families;
};

PageLayout::PageLayout() : impl_(std::make_unique<Impl>()) {}
PageLayout::~PageLayout() = default;

void PageLayout::StartEngine() {
  // One counted start held for the process: a no-op when the reader has
  // started the engine already. The page's faces and book style are set on
  // its own book and thread below, never engine-wide: those belong to the
  // reader.
  static std::once_flag once;
  std::call_once(once, [] { QVE_Initialize(L""); });
}

namespace {

struct RangeKey {
  QV_FLOWPOSITION start, end;
  bool operator<(const RangeKey& o) const {
    if (start < o.start) return true;
    if (o.start < start) return false;
    return end < o.end;
  }
};

Rect RectOf(const QV_BOX& b) { return Rect{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0}; }

// Leaves that stand for an element's own content in the flow: text and
// pictures (a block's background picture is the block's, not content).
bool IsFlowAtom(int32_t kind) {
  return kind == QVE_ELE_TEXT || kind == QVE_ELE_IMAGE || kind == QVE_ELE_STATIC_IMAGE ||
         kind == QVE_ELE_SINGLE_IMAGE || kind == QVE_ELE_CROSSPAGE_IMAGE || kind == QVE_ELE_MULTIFRAME;
}

void CollectBlocks(QVEPageElement* e, std::map<RangeKey, std::deque<QVEPageXElement*>>* out) {
  const int32_t kind = e->GetKind();
  if (kind != QVE_ELE_BLOCK && kind != QVE_ELE_PREBLOCK && kind != QVE_ELE_TABLE && kind != QVE_ELE_EXERCISE)
    return;
  auto* x = static_cast<QVEPageXElement*>(e);
  const QVEHTMLStructureNode* n = x->GetNode();
  if (n && n->phase == 1 && n->partner) (*out)[{n->position, n->partner->position}].push_back(x);
  if (kind == QVE_ELE_BLOCK || kind == QVE_ELE_PREBLOCK || kind == QVE_ELE_EXERCISE)
    for (QVEPageElement* c : static_cast<QVEBlockEle*>(e)->GetOrderedChildren()) CollectBlocks(c, out);
  // A table's cells are blocks of their own: a tap on a cell's empty part
  // is the cell's (and its row's).
  if (kind == QVE_ELE_TABLE)
    for (QVEPageElement* c : static_cast<QVETableEle*>(e)->GetCells()) CollectBlocks(c, out);
}

void Unite(QV_BOX* u, const QV_BOX& r) {
  u->x0 = std::min(u->x0, r.x0);
  u->y0 = std::min(u->y0, r.y0);
  u->x1 = std::max(u->x1, r.x1);
  u->y1 = std::max(u->y1, r.y1);
}

}  // namespace

void PageLayout::Impl::computeBoxes() {
  boxesReady = true;
  if (!root || !driver || !driver->structureDoc) return;
  // Element boxes: blocks from the laid-out tree by their content range,
  // inline elements by the union of the boxes of their text and pictures
  // (in flow order, so each element looks at its own range only). A picture
  // counts as content: without it an <img> has no box and a link holding
  // only a picture cannot be hit.
  std::map<RangeKey, std::deque<QVEPageXElement*>> blocks;
  QVEBlockEle* root = this->root.get();
  const QVEHTMLStructureDoc* doc = driver->structureDoc.get();
  for (QVEPageElement* c : root->GetOrderedChildren()) CollectBlocks(c, &blocks);
  std::vector<std::pair<QV_FLOWPOSITION, QV_BOX>> atoms;
  {
    std::vector<QVEPageElement*> all;
    root->CollectElements(&all);
    for (QVEPageElement* e : all)
      if (IsFlowAtom(e->GetKind())) {
        auto* t = static_cast<QVEPageAtomElement*>(e);
        atoms.emplace_back(t->GetSortPosition(), t->GetBox());
      }
    // Usually in flow order already.
    const auto byPosition = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(atoms.begin(), atoms.end(), byPosition))
      std::stable_sort(atoms.begin(), atoms.end(), byPosition);
  }
  const auto& anchors = doc->GetAnchors();
  for (const std::string& id : elementIds) {
    UnicodeString key;
    key.SetUtf8(id.c_str());
    auto a = anchors.find(key);
    if (a == anchors.end()) continue;
    const QV_FLOWPOSITION start = a->second.start, end = a->second.end;
    auto b = blocks.find({start, end});
    ElementBox box;
    if (b != blocks.end() && !b->second.empty()) {
      QVEPageXElement* x = b->second.front();
      b->second.pop_front();
      box.border = RectOf(x->GetBoundary().box);
      box.padding = RectOf(x->GetContentBoundary().box);
      if (box.padding.w <= 0 && box.padding.h <= 0) box.padding = box.border;
    } else if (start < end) {
      // Its text and pictures, and the blocks inside it (a table row has
      // no element of its own: its cells are its box).
      bool any = false;
      QV_BOX u;
      auto it = std::lower_bound(atoms.begin(), atoms.end(), start,
                                 [](const auto& t, const QV_FLOWPOSITION& p) { return t.first < p; });
      for (; it != atoms.end() && it->first < end; ++it) {
        if (!any) u = it->second;
        Unite(&u, it->second);
        any = true;
      }
      for (auto in = blocks.lower_bound({start, start}); in != blocks.end() && in->first.start < end; ++in) {
        if (end < in->first.end || in->second.empty()) continue;
        const QV_BOX& r = in->second.front()->GetBoundary().box;
        if (!any) u = r;
        Unite(&u, r);
        any = true;
      }
      if (!any) continue;
      box.border = box.padding = RectOf(u);
    } else {
      continue;
    }
    boxes[id] = box;
  }
}

bool PageLayout::layout(const std::string& html, const std::map<std::string, std::string>& resources,
                        const std::vector<std::string>& elementIds, double width) {
  StartEngine();
  PageBookStyle bookStyle;
  auto fresh = std::make_unique<Impl>();
  fresh->book = std::make_unique<QVEHTMLBookAdapter>();
  fresh->book->AddEntry(kPageEntry, html);
  for (auto& [name, bytes] : resources) fresh->book->AddEntry(name, bytes);
  fresh->book->AddSpineItem(kPageEntry);
  // The faces go in before the parse, which resolves the page's font
  // families against them.
  const Font& text = DefaultFace();
  const Font& cjk = CjkFace();
  if (IQVFontEngineLite* fe = fresh->book->GetFontEngine()) {
    if (Exists(text.file) && fe->RegisterFontFile(text.family.c_str(), text.file.c_str())) {
      fe->SetCharsetFont(text.family.c_str(), 0);
      fe->SetDefaultFont(text.family.c_str());
      fe->RegisterFontFile(L"QV-SYMBOL", text.file.c_str());
    }
    if (Exists(cjk.file) && fe->RegisterFontFile(cjk.family.c_str(), cjk.file.c_str()))
      for (uint32_t charset : {128u, 130u, 134u, 136u}) fe->SetCharsetFont(cjk.family.c_str(), charset);
  }
  UnicodeString entry;
  entry.SetUtf8(kPageEntry);
  const int32_t prc = fresh->book->ParseEntry(entry, 0, true, &fresh->driver);
  if (prc != 0 || !fresh->driver || !fresh->driver->structureDoc)
    return false;
  const QVEHTMLStructureDoc* doc = fresh->driver->structureDoc.get();
  QVEHTMLBookAdapter* book = fresh->book.get();
  // Laid out as a chapter in continuous flow: one page as wide as the view
  // and as tall as the content.
  // The body's faces by file: the typography engine opens them by path.
  fresh->families[0] = text.file;
  for (uint32_t charset : {128u, 130u, 134u, 136u}) fresh->families[charset] = cjk.file;
  QVEHTMLPaginator& p = fresh->paginator;
  p.layoutMode = 1;
  p.bodyFontFamilies = &fresh->families;
  p.firstLineIndent = 0;
  p.paraSpacing = 0;
  p.pageBox = QV_BOX(0, 0, width, 1.0e7);
  p.paddingBox = p.pageBox;
  p.fontEngine = book->GetFontEngine();
  p.resourceOpener = [book](const UnicodeString& path, IQvStream** out) { return book->OpenEntry(path, out); };
  p.imageSizeQuery = [book](const UnicodeString& path, uint32_t* w, uint32_t* h) -> int32_t {
    unsigned uw = 0, uh = 0;
    if (!book->GetImageSize(path, &uw, &uh)) return 0;
    *w = uw;
    *h = uh;
    return 1;
  };
  auto sizes = p.imageSizeQuery;
  fresh->root = std::make_unique<QVEBlockEle>(
      11, doc, p.resourceOpener,
      [sizes](const QVEHTMLImageItem* entry, uint32_t* w, uint32_t* h) {
        return entry && sizes && sizes(entry->sourcePath, w, h) == 1;
      },
      book->GetFontEngine(), 0);
  QVEBlockEle* root = fresh->root.get();
  {
    QVEBoundary b;
    b.box = p.pageBox;
    root->SetBoundary(b);
    ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, static_cast<int32_t>(QVE_GetCssPixelDpi()));
    IHTMLBlockProcessor* proc = p.CreateBlockProcessor(engine);
    if (!proc) {
      QVEFontEngine::ReleaseTypographyEngine(engine);
      return false;
    }
    QV_BOX pageBox = p.pageBox, content = p.paddingBox;
    p.ComputeContentBox(doc->GetFirstNode(), &pageBox, &content);
    QV_FLOWPOSITION next = doc->GetEndPosition();
    const int32_t r = p.LayoutPage(proc, doc, root, 255, QV_FLOWPOSITION(doc->GetChapterIndex()), &next,
                                   nullptr, pageBox, content);
    QVEHTMLPaginator::DestroyBlockProcessor(proc);
    QVEFontEngine::ReleaseTypographyEngine(engine);
    if (r != 1 && r != 2) return false;
  }
  width_ = width;
  height_ = std::max(0.0, p.contentHeight);

  fresh->elementIds = elementIds;
  impl_ = std::move(fresh);
  return true;
}

bool PageLayout::box(const std::string& elementId, ElementBox* out) const {
  if (!impl_->boxesReady) impl_->computeBoxes();
  auto it = impl_->boxes.find(elementId);
  if (it == impl_->boxes.end()) return false;
  *out = it->second;
  return true;
}

bool PageLayout::render(double x, double y, double w, double h, double scale, uint8_t* pixels, int stride,
                        bool opaque) const {
  const int pw = static_cast<int>(w * scale + 0.5), ph = static_cast<int>(h * scale + 0.5);
  if (pw <= 0 || ph <= 0 || !pixels) return false;
  PageBookStyle bookStyle;
  for (int r = 0; r < ph; ++r) std::memset(pixels + static_cast<size_t>(r) * stride, opaque ? 0xFF : 0, pw * 4u);
  if (!impl_->root) return true;
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  if (!out) return false;
  QV_BITMAP bitmap{pw, ph, 1, stride, static_cast<int32_t>(QVE_GetCssPixelDpi()), pixels};
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = out->BeginPaint(1, &bitmap, &dpiX, &dpiY);
  if (!ctx) return false;
  // Only the scale: the page's elements place themselves relative to the
  // area they are asked to draw.
  const QV_MATRIX m{static_cast<float>(scale), 0, 0, static_cast<float>(scale), 0, 0};
  out->ConcatTransform(ctx, &m);
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  const QV_BOX area(x, y, x + w, y + h);
  QVEBlockEle* root = impl_->root.get();
  for (int32_t pass = 1; pass <= QVE_GetRenderPassCount(); ++pass) root->RenderInRect(out.get(), ctx, &option, pass, area);
  out->EndPaint(ctx);
  return true;
}

}  // namespace web
