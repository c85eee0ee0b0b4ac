// The book wrapper of an EPUB book or a serial fiction. Declared here with
// the conversion the page wrappers share; the wrapper's operations come
// with the EPUB book.
#pragma once

#include "Classes/EngineBridge/Header/QVBookWrapper.h"

struct QVETextContentInfo;

class QVEBookWrapper : public QVBookWrapper {
  NS_CLASS(QVEBookWrapper, QVBookWrapper)
 public:
  // The record's text with the alternative texts of its inline images put
  // in where they stand (a localized stand-in for images without one);
  // nil for a null record.
  static Ref<NSString> mergeTextWithQVETextContentInfo(const QVETextContentInfo* info);
};
