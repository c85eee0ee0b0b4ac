#include "Classes/EngineBridge/Header/QVBookFileProbe.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVPageWrapper.h"
#include "Classes/EngineBridge/Header/QVTBookWrapper.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

// Closes the book however the question ends; the engines stay up until
// it is closed (covers are made on the library's queues).
struct OpenBook {
  explicit OpenBook(const Ref<NSString>& path)
      : book(path && work ? DocKernelAdapter::openBook_andWorkingDir(path, nullptr) : nullptr) {}
  ~OpenBook() { DocKernelAdapter::closeBook(book); }
  QVEngineWork work;
  Ref<QVBookWrapper> book;
};

Ref<NSString> NonEmpty(const Ref<NSString>& s) {
  if (!s) return nullptr;
  auto trimmed = s->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
  return trimmed->length() > 0 ? trimmed : nullptr;
}

// A page with no ink is one plain colour: its pixels barely vary.
bool HasInk(const Ref<UIImage>& image) {
  if (!image || !image->CGImage()) return false;
  auto cg = image->CGImage();
  auto provider = cg->bitsPerPixel() == 32 ? CGImageGetDataProvider(cg) : nullptr;
  const uint8_t* p = provider ? provider->bytes() : nullptr;
  const size_t w = cg->width(), h = cg->height(), row = cg->bytesPerRow();
  if (!p || w == 0 || h == 0) return false;
  uint32_t first;
  std::memcpy(&first, p, 4);
  // Every fourth pixel of every fourth row is enough to find text.
  for (size_t y = 0; y < h; y += 4) {
    for (size_t x = 0; x < w; x += 4) {
      uint32_t px;
      std::memcpy(&px, p + y * row + x * 4, 4);
      if (px != first) return true;
    }
  }
  return false;
}

constexpr int kPagesTried = 3;

// Pages are drawn on a clear ground; a cover is opaque, on paper white.
Ref<UIImage> OnWhite(const Ref<UIImage>& page) {
  if (!page) return nullptr;
  const CGSize size = page->size();
  UIGraphicsBeginImageContextWithOptions(size, true, page->scale());
  UIColor::whiteColor()->setFill();
  UIRectFill(CGRectMake(0, 0, size.width, size.height));
  page->drawInRect(CGRectMake(0, 0, size.width, size.height));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

}  // namespace

CGSize QVBookFileProbe::firstPageBox() {
  const double s = UIGraphicsGetMainScreenScale() > 0 ? UIGraphicsGetMainScreenScale() : 1;
  const double w = QVLayoutBase::getValuebyIPhone_iPad(84, 135), h = QVLayoutBase::getValuebyIPhone_iPad(112, 180);
  return CGSizeMake(std::round(2 * w * s), std::round(2 * h * s));
}

Ref<NSString> QVBookFileProbe::localBookIDForFile(const Ref<NSString>& path) {
  return path ? DocUtil::calcLocalBookID(path) : nullptr;
}

Ref<NSDictionary> QVBookFileProbe::metadataForFile(const Ref<NSString>& path, NSInteger) {
  OpenBook open(path);
  if (!open.book) return nullptr;
  auto out = NSMutableDictionary::dictionary();
  if (auto info = open.book->getBookInfo()) {
    if (auto title = NonEmpty(info->title())) out->setObject_forKey(title, kBookFileProbeTitleKey);
    auto author = NonEmpty(info->author());
    if (!author) author = NonEmpty(info->creator());
    if (author) out->setObject_forKey(author, kBookFileProbeAuthorKey);
  }
  return out;
}

Ref<UIImage> QVBookFileProbe::coverImageForFile(const Ref<NSString>& path, NSInteger) {
  OpenBook open(path);
  auto& book = open.book;
  // A PDF learns here whether it is locked.
  if (!book || !book->prepareParseContent() || book->needPassword()) return nullptr;
  // A PDF answers its first page already; an EPUB the picture it names.
  // Pictures with a clear ground would show the shelf's black through.
  if (auto cover = book->getBookCover()) return OnWhite(cover);
  const CGSize box = firstPageBox();
  // The reader's proportions at the miniature's size.
  book->setBodyFontSize(std::round(box.width / 22));
  auto option = QVParseOption::new_();
  option->setPageBox(CGRectMake(0, 0, box.width, box.height));
  book->setParseOption(option);
  // A first page that is blank (a title page's white space) gives way to
  // the next one.
  std::vector<Ref<QVPageWrapper>> pages;
  if (as<QVTBookWrapper>(book)) {
    auto page = book->getPageFromPosition(QVFlowPositionMake(1, 0, 0));
    for (int i = 0; page && i < kPagesTried; ++i) {
      pages.push_back(page);
      const QVFlowPosition end = page->getEndPosition();
      if (!(page->getBeginPosition() < end)) break;
      page = book->getPageFromPosition(end);
    }
  } else {
    for (int64_t c = 0; c < book->getChapterCount() && static_cast<int>(pages.size()) < kPagesTried; ++c) {
      const int64_t count = book->breakBookIntoPages(c);
      for (int64_t p = 0; p < count && static_cast<int>(pages.size()) < kPagesTried; ++p)
        if (auto page = book->getPage_ofChapter(p, c)) pages.push_back(page);
    }
  }
  for (const auto& page : pages) {
    auto image = OnWhite(page->renderPageWithColorMode(0));
    if (HasInk(image)) return image;
  }
  return nullptr;
}
