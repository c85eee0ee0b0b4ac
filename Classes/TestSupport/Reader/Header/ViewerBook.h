// For the viewers' tests: a book made by the test with a gallery, an image
// block with callouts and a two-page spread, its pictures taken from corpus
// books; the engines started with the test fonts; and a stand-in for the
// reading view that answers the image models from the page's elements.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/EngineBridge/Header/QVEPageWrapper.h"
#include "Classes/Reader/Viewer/Header/QVReadingImageModel.h"
#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIView.h"

namespace viewer_test {

inline const std::string kCorpus = std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/epub/";
constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

// One file out of a corpus book; empty when the book or file is missing.
inline Ref<NSData> CorpusFile(const std::string& book, const std::string& name) {
  auto zip = LibZipArchive::new_();
  if (!zip->UnzipOpenFile(ns(kCorpus + book))) return nullptr;
  Ref<NSData> data;
  if (zip->locateFileInZip(ns(name))) data = zip->readCurrentFileData(nullptr);
  zip->UnzipCloseFile();
  return data;
}

// The gallery's cells, the callouts' picture and the spread picture.
struct Pictures {
  Ref<NSData> cells[3], base, spread;
  bool complete() const { return cells[0] && cells[1] && cells[2] && base && spread; }
};

inline Pictures CorpusPictures() {
  Pictures p;
  const char* cells[] = {"OPS/images/03.jpg", "OPS/images/04.jpg", "OPS/images/05.jpg"};
  for (int i = 0; i < 3; ++i) p.cells[i] = CorpusFile("haruko-html-jpeg.epub", cells[i]);
  p.base = CorpusFile("jlreq-in-japanese.epub", "OEBPS/image/Images-ja/img3_2.png");
  p.spread = CorpusFile("jlreq-in-japanese.epub", "OEBPS/image/Images-ja/img3_1.png");
  return p;
}

// Chapter 0: a gallery of three titled cells and an image block with four
// callouts (700 x 498 picture). Chapters 1 and 2: the two halves of a
// 732 x 522 spread picture. Chapter 3: the image block again, at the top
// of a page of its own.
inline bool WriteBook(const std::string& path, const Pictures& p) {
  const std::string gallery =
      "<div class='sorvel-image-gallery'>"
      "<div class='sorvel-image-gallery-cell'><img src='cell0.jpg'/>"
      "<p class='sorvel-image-maintitle'>Haruko at the gate</p><p class='sorvel-image-subtitle'>The first cell</p></div>"
      "<div class='sorvel-image-gallery-cell'><img src='cell1.jpg'/>"
      "<p class='sorvel-image-maintitle'>On the stairs</p><p class='sorvel-image-subtitle'>The second cell</p></div>"
      "<div class='sorvel-image-gallery-cell'><img src='cell2.jpg'/>"
      "<p class='sorvel-image-subtitle'>A cell with a caption only</p></div>"
      "</div>";
  std::string block =
      "<div class='sorvel-image-multicallout'>"
      "<div class='sorvel-image-base' style='font-size: 3em'><img src='base.png' style='width: 100%'/></div>";
  const char* callouts[][3] = {{"point(120, 100)", "point(150, 140)", "Upper left"},
                               {"point(560, 90)", "point(520, 130)", "Upper right"},
                               {"point(160, 420)", "point(200, 380)", "Lower left"},
                               {"point(600, 440)", "point(560, 400)", "Lower right"}};
  for (const auto& c : callouts)
    block += std::string("<div class='sorvel-image-callout' callout-position='") + c[0] + "' callout-target='" + c[1] +
             "' callout-width='160' callout-image-scale='2'><p class='sorvel-image-callout-title'>" + c[2] +
             "</p><p class='sorvel-image-callout-caption'>What the " + c[2] + " corner shows.</p></div>";
  block += "</div>";
  const std::string spread = "<img src='spread.png' width='732' height='522'/>";
  auto page = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<title>t</title></head><body>" + body + "</body></html>";
  };
  const std::vector<std::pair<std::string, std::string>> files = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
       "</container>"},
      {"OPS/c0.xhtml", page("<p>A gallery of three.</p>" + gallery + "<p>And an image with callouts.</p>" + block)},
      {"OPS/c1.xhtml", page(spread)},
      {"OPS/c2.xhtml", page(spread)},
      {"OPS/c3.xhtml", page("<p>The callouts again, on a page of their own.</p>" + block)},
      {"OPS/toc.ncx",
       "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head/>"
       "<docTitle><text>T</text></docTitle><navMap/></ncx>"},
      {"OPS/p.opf",
       "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">"
       "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">viewer-book</dc:identifier>"
       "<dc:title>Viewers</dc:title><dc:language>en</dc:language></metadata><manifest>"
       "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
       "<item id=\"c0\" href=\"c0.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"c2\" href=\"c2.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"c3\" href=\"c3.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"i0\" href=\"cell0.jpg\" media-type=\"image/jpeg\"/>"
       "<item id=\"i1\" href=\"cell1.jpg\" media-type=\"image/jpeg\"/>"
       "<item id=\"i2\" href=\"cell2.jpg\" media-type=\"image/jpeg\"/>"
       "<item id=\"ib\" href=\"base.png\" media-type=\"image/png\"/>"
       "<item id=\"is\" href=\"spread.png\" media-type=\"image/png\"/>"
       "</manifest><spine toc=\"ncx\"><itemref idref=\"c0\"/>"
       "<itemref idref=\"c1\" properties=\"sorvel-page-fullscreen-spread-left\"/>"
       "<itemref idref=\"c2\" properties=\"sorvel-page-fullscreen-spread-right\"/><itemref idref=\"c3\"/>"
       "</spine></package>"},
  };
  auto zip = LibZipArchive::new_();
  if (!zip->CreateZipFile(ns(path))) return false;
  auto add = [&](const Ref<NSData>& data, const std::string& name) {
    return zip->addDataToZip_newname_password_encryption(data, ns(name), nullptr, ZipEncryption::None);
  };
  for (const auto& [name, text] : files)
    if (!add(NSData::dataWithBytes_length(text.data(), text.size()), name)) return false;
  for (int i = 0; i < 3; ++i)
    if (!add(p.cells[i], "OPS/cell" + std::to_string(i) + ".jpg")) return false;
  if (!add(p.base, "OPS/base.png") || !add(p.spread, "OPS/spread.png")) return false;
  return zip->CloseZipFile();
}

// The reading view's side of the image models: the page's gallery and
// image block found again and asked.
class PageElements : public NSObject, public QVReadingImageDataSource {
  NS_CLASS(PageElements, NSObject)
 public:
  Ref<QVEGalleryWrapper> gallery;
  Ref<QVEMultiCalloutWrapper> callouts;
  uint64_t colorMode = 0;
  Ref<QVEHitTestObjectInfo> readingImageModel_getImageInfoByIndex(M, int64_t i) override {
    return gallery ? gallery->getImageInfoByCellIndex(i) : nullptr;
  }
  // The title views come in the gallery's coordinates; the strip starts
  // below the pictures.
  CGPoint titleOrigin = CGPointZero;
  Ref<NSArray> readingImageModel_getImageTitlesByIndex(M, int64_t i) override {
    auto views = gallery ? gallery->getTitlesByCellIndex_pageColorMode(i, colorMode) : nullptr;
    for (NSUInteger k = 0; views && k < views->count(); ++k)
      if (auto v = as<UIView>(views->objectAtIndex(k))) {
        CGRect f = v->frame();
        f.origin.x -= titleOrigin.x;
        f.origin.y -= titleOrigin.y;
        v->setFrame(f);
      }
    return views;
  }
  void readingImageModel_setCurrentCellIndex(M, int64_t i) override {
    if (gallery) gallery->setCurActiveCell(i);
  }
  int64_t getCurrentCellIndex(M) override { return gallery ? gallery->curActiveCell() : 0; }
  Ref<QVEHitTestObjectInfo> readingImageModel_hitTestFootnoteWithPoint(M, CGPoint p) override {
    return gallery ? gallery->hitTestFootNoteInfoByPoint(p) : nullptr;
  }
  Ref<QVELinkInfo> readingImageModel_hitTestLinkWithPoint(M, CGPoint p) override {
    return gallery ? gallery->hitTestLink(p) : nullptr;
  }
  Ref<QVECalloutInfo> readingImageModel_getCalloutBasicInfo(M, int64_t i) override {
    return callouts ? callouts->getCalloutBasicInfo(i) : nullptr;
  }
  Ref<QVEFlexPageWrapper> readingImageModel_getCalloutTitle(M, int64_t i) override {
    return callouts ? callouts->getCalloutTitle(i) : nullptr;
  }
  Ref<QVEFlexPageWrapper> readingImageModel_getCalloutCaption(M, int64_t i) override {
    return callouts ? callouts->getCalloutCaption(i) : nullptr;
  }
};

// The engines started for the screen of the current test profile, with
// the test fonts; stopped, with the book closed, at the end.
class ViewerBook {
 public:
  bool open(double widthPoints, double heightPoints, double scale, bool pad) {
    if (!std::filesystem::exists(kSerif) || !std::filesystem::exists(kSans)) return false;
    Pictures pictures = CorpusPictures();
    if (!pictures.complete()) return false;
    dir_ = std::filesystem::temp_directory_path() / ("viewer-book-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const std::string path = (dir_ / "viewers.epub").string();
    if (!WriteBook(path, pictures)) return false;
    QVEngineScreen screen{widthPoints, heightPoints, scale, pad};
    DocKernelAdapter::setScreenProvider([screen] { return screen; });
    UIGraphicsSetMainScreenScale(scale);
    if (!DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR))) return false;
    started_ = true;
    DocKernelAdapter::registerFont_withPath(ns("DejaVu Serif"), ns(kSerif));
    DocKernelAdapter::registerFont_withPath(ns("DejaVu Sans"), ns(kSans));
    DocKernelAdapter::setDefaultFont_withCharset(ns("DejaVu Serif"), 0);
    DocKernelAdapter::setBackupFont(ns("DejaVu Serif"));
    book_ = as<QVEBookWrapper>(DocKernelAdapter::openBook_andWorkingDir(ns(path), nullptr));
    if (!book_ || !book_->prepareParseContent()) return false;
    book_->setBodyFontSize(16);
    auto option = QVParseOption::new_();
    option->setPageBox(CGRectMake(0, 0, widthPoints * scale, heightPoints * scale));
    book_->setParseOption(option);
    return true;
  }
  Ref<QVEPageWrapper> page(int64_t chapter, int64_t pageNum) {
    ReadingIndex index;
    index.type = 2;
    index.chapterIndex = chapter;
    index.pageNum = pageNum;
    book_->setCachedPageIndex(index);
    return as<QVEPageWrapper>(book_->getPage_ofChapter(pageNum, chapter));
  }
  ~ViewerBook() {
    pages_.clear();
    if (book_) DocKernelAdapter::closeBook(book_);
    book_ = nullptr;
    if (started_) DocKernelAdapter::destroy();
    DocKernelAdapter::setScreenProvider(nullptr);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Pages kept until the book closes.
  std::vector<Ref<QVEPageWrapper>> pages_;

 private:
  Ref<QVEBookWrapper> book_;
  bool started_ = false;
  std::filesystem::path dir_;
};

}  // namespace viewer_test
