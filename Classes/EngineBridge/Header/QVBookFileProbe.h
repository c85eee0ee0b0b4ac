// The library's questions about a book file, answered by opening it with the
// engines: the local id, the title and author, and a cover: the one the
// book carries, else its first page drawn alone. Safe on any thread (each
// question opens its own copy of the book).
#pragma once

#include "Classes/Library/Header/BookFileProbe.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIImage.h"

class QVBookFileProbe : public NSObject, public BookFileProbe {
  NS_CLASS(QVBookFileProbe, NSObject)
 public:
  Ref<NSString> localBookIDForFile(const Ref<NSString>& path) override;
  Ref<NSDictionary> metadataForFile(const Ref<NSString>& path, NSInteger format) override;
  // nil for a file that does not open, asks for a password or whose first
  // pages draw nothing.
  Ref<UIImage> coverImageForFile(const Ref<NSString>& path, NSInteger format) override;

  // The page box the first page is laid out in for a cover, in pixels: twice
  // the shelf's cover, so the page reads as a page in miniature.
  static CGSize firstPageBox();
};
