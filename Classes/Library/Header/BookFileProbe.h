// What the library asks the reading engine about a book file: its local
// id, title, author and embedded cover. The engine bridge implements it and
// installs it at start (BookManager::setBookFileProbe); without one the
// library uses temporary ids, file names and drawn covers.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class UIImage;

class BookFileProbe : public virtual NSProtocol {
 public:
  // The file's permanent local id, nil when it cannot be worked out.
  virtual Ref<NSString> localBookIDForFile(const Ref<NSString>& path) = 0;
  // The book's title and author ("title", "author"), nil when the file does
  // not open; either entry may be missing.
  virtual Ref<NSDictionary> metadataForFile(const Ref<NSString>& path, NSInteger format) = 0;
  // The cover image the book carries, nil when it has none.
  virtual Ref<UIImage> coverImageForFile(const Ref<NSString>& path, NSInteger format) = 0;
};

inline constexpr NSConstantString kBookFileProbeTitleKey{"title"};
inline constexpr NSConstantString kBookFileProbeAuthorKey{"author"};
