// The members of the record that ask the device: its screen, its network
// and the bundle's pictures.
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Net/Header/Reachability.h"

Ref<NSString> BookInfo::getCoverSpec() const {
  if (BookManager::host()->isPad()) return "m"_ns;
  if (isRecommendedBook() && !Reachability::reachabilityForInternetConnection()->isReachable())
    return "m"_ns;
  return "t"_ns;
}

Ref<UIImage> BookInfo::defaultCover() const {
  const char* name = "bookcover_default";
  switch (format_) {
    case kBookFormatTXT: name = "v3_format_txt_cover"; break;
    case kBookFormatPDF: name = "v3_format_pdf_cover"; break;
    case kBookFormatEPUB: name = "v3_format_epub_cover"; break;
    default: break;
  }
  return UIImage::imageNamed(nsstr(name));
}
