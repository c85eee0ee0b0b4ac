// Cover files for books without a store cover: the picture the book file
// carries, else the format's cover with the title written on it.
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

// Scales the picture to cover the whole size, cutting what overhangs.
void drawFilling(const Ref<UIImage>& image, CGSize size) {
  CGSize s = image->size();
  if (s.width <= 0 || s.height <= 0) return;
  double k = std::max(size.width / s.width, size.height / s.height);
  double w = s.width * k, h = s.height * k;
  CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSaveGState(c);
  CGContextClipToRect(c, CGRectMake(0, 0, size.width, size.height));
  image->drawInRect(CGRectMake((size.width - w) / 2, (size.height - h) / 2, w, h));
  CGContextRestoreGState(c);
}

Ref<UIColor> plainCoverColor(NSInteger format) {
  switch (format) {
    case kBookFormatTXT: return UIColor::colorWithRed_green_blue_alpha(0.36, 0.55, 0.42, 1);
    case kBookFormatPDF: return UIColor::colorWithRed_green_blue_alpha(0.70, 0.30, 0.27, 1);
    case kBookFormatEPUB: return UIColor::colorWithRed_green_blue_alpha(0.27, 0.42, 0.62, 1);
    default: return UIColor::colorWithWhite_alpha(0.55, 1);
  }
}

void drawTitle(const Ref<NSString>& title, CGSize size, bool pad) {
  if (!title || title->length() == 0) return;
  auto style = NSMutableParagraphStyle::alloc()->init();
  style->setAlignment(NSTextAlignmentCenter);
  style->setLineBreakMode(NSLineBreakByWordWrapping);
  auto font = UIFont::boldSystemFontOfSize(pad ? 16 : 11);
  auto attrs = NSDictionary::of({{NSFontAttributeName, font},
                                 {NSForegroundColorAttributeName, UIColor::whiteColor()},
                                 {NSParagraphStyleAttributeName, style}});
  double inset = size.width * 0.12;
  CGRect box = CGRectMake(inset, size.height * 0.2, size.width - 2 * inset, size.height * 0.5);
  NSString_NSStringDrawing::drawInRect_withAttributes(title, box, attrs);
}

}  // namespace

bool BookManager::generateBookCoverWithBookInfo(const Ref<BookInfo>& book) {
  if (!book || !book->bookID() || book->bookID()->length() == 0) return false;
  auto h = host();
  auto target = h->bookCoverFile(book->bookID());
  if (!target) return false;
  bool pad = h->isPad();
  CGSize size = pad ? CGSizeMake(135, 180) : CGSizeMake(84, 112);
  CGFloat scale = UIGraphicsGetMainScreenScale();
  if (scale <= 0) scale = 1;

  Ref<UIImage> own;
  auto file = contentFilePath(book);
  if (auto probe = bookFileProbe(); probe && file &&
                                    NSFileManager::defaultManager()->fileExistsAtPath(file))
    own = probe->coverImageForFile(file, book->format());

  UIGraphicsBeginImageContextWithOptions(size, true, scale);
  if (own) {
    drawFilling(own, size);
  } else {
    // The bundle's cover of the format when it is there, else its colour.
    if (auto base = book->defaultCover()) {
      base->drawInRect(CGRectMake(0, 0, size.width, size.height));
    } else {
      plainCoverColor(book->format())->setFill();
      UIRectFill(CGRectMake(0, 0, size.width, size.height));
    }
    drawTitle(book->title(), size, pad);
  }
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  auto png = image ? UIImagePNGRepresentation(image) : nullptr;
  if (!png) return false;
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      target->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  return png->writeToFile_atomically(target, true);
}
