#pragma once
// The EPUB 3 navigation document as the book holds it. It is read with the
// HTML parser, which sits above the package, so the package level only
// knows this interface and gets the reader from a factory that the book
// object installs.
#include <cstdint>
#include <functional>
#include <memory>

#include "Engine/Epub/Package/Header/IQVETocPoint.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class IQVFontEngineLite;
class QVEBaseBook;
class QVECSSStyleSheetCache;
class QVEHTMLStructureDoc;
class QVEOPFPackage;

class IQVEXHTMLNavDocument {
 public:
  virtual ~IQVEXHTMLNavDocument() = default;
  // The spine index the file is parsed under (the spine length when the
  // file is not in the spine).
  virtual int32_t GetChapterIndex() const = 0;
  virtual bool IsParsed() const = 0;
  // What the parse runs with; used only before the parse. Both may be null.
  virtual void SetParseContext(QVECSSStyleSheetCache* sheets, IQVFontEngineLite* fontEngine) = 0;
  // 4 parsed already or no path, 2007 the file cannot be opened, else the
  // parse's code.
  virtual int32_t Parse() = 0;
  // 0 with a root, 1 no usable list, or the parse's code.
  virtual int32_t BuildToc() = 0;
  // Null before a successful BuildToc.
  virtual IQVETocPoint* GetRoot() = 0;
  // The parsed file, owned by the document; null before a successful parse.
  virtual QVEHTMLStructureDoc* GetStructure() = 0;
};

using QVEXHTMLNavDocumentFactory = std::function<std::unique_ptr<IQVEXHTMLNavDocument>(
    QVEBaseBook* book, const QVEOPFPackage* package, const UnicodeString& path)>;
