#pragma once
// The EPUB 3 navigation document as a table of contents: the file is parsed
// as a chapter, and the nested ordered lists of its "toc" nav are read from
// the structure's node list, titles from its text and destinations from its
// links.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Package/Header/IQVETocPoint.h"
#include "Engine/Epub/Package/Header/IQVEXHTMLNavDocument.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class QVEHTMLParseDriver;
struct QVEHTMLStructureNode;
struct QVENavReadContext;

class QVEXHTMLTocPoint : public IQVETocPoint {
 public:
  // The package is used to find spine items; the structure is the parsed
  // navigation file. Neither is owned, and either may be null.
  QVEXHTMLTocPoint(const QVEOPFPackage* package, const QVEHTMLStructureDoc* structure)
      : package_(package), structure_(structure) {}
  ~QVEXHTMLTocPoint() override = default;
  QVEXHTMLTocPoint(const QVEXHTMLTocPoint&) = delete;
  QVEXHTMLTocPoint& operator=(const QVEXHTMLTocPoint&) = delete;

  const wchar_t* GetTitle() override { return title_.GetBuffer(); }
  const wchar_t* GetDestHref() override { return destHref_.GetBuffer(); }
  int32_t GetDestPosition(QV_FLOWPOSITION* out) override;
  // The link's anchor, empty when it has none.
  const wchar_t* GetDestAnchor() override { return anchor_.GetBuffer(); }
  int32_t GetDepth() override { return depth_; }
  bool IsContentValid() override { return contentValid_; }
  uint32_t GetChildCount() override { return static_cast<uint32_t>(children_.size()); }
  IQVETocPoint* GetChild(uint32_t index) override;

  // Reads the items of an "ol" start node into children one level deeper:
  // 4 without structure, 5 not the start of an "ol", else 0.
  int32_t ReadList(const QVEHTMLStructureNode* list);
  // 0 when the href names a spine item, else 1.
  int32_t ResolveDestination();

  void SetDepth(int32_t depth) { depth_ = depth; }
  QVEXHTMLTocPoint* GetParent() const { return parent_; }
  // Entries below this one, at every depth.
  int32_t CountEntries() const;

 private:
  int32_t ReadListWith(const QVEHTMLStructureNode* list, QVENavReadContext* context);
  void ReadItem(const QVEHTMLStructureNode* item, QVENavReadContext* context);

  QVEXHTMLTocPoint* parent_ = nullptr;
  std::vector<std::unique_ptr<QVEXHTMLTocPoint>> children_;
  int32_t depth_ = 0;
  UnicodeString title_;
  UnicodeString destHref_;
  UnicodeString anchor_;
  QV_FLOWPOSITION destPosition_;
  bool resolved_ = false;
  bool contentValid_ = true;
  const QVEOPFPackage* package_ = nullptr;
  const QVEHTMLStructureDoc* structure_ = nullptr;
};

class QVEXHTMLNavDocument : public IQVEXHTMLNavDocument {
 public:
  // Navigation files larger than this are refused.
  static constexpr int64_t kMaxNavBytes = 16 << 20;
  // Levels of nested lists read; deeper entries are dropped.
  static constexpr int32_t kMaxDepth = 64;
  // Entries read in all; the rest are dropped.
  static constexpr int32_t kMaxEntries = 1 << 16;

  // The file of a book: its resources, href resolution, product-book flag
  // and format version come from the book.
  QVEXHTMLNavDocument(QVEBaseBook* book, const QVEOPFPackage* package, const UnicodeString& path);
  // The file opened through the given function (no book); the chapter index
  // is the package's spine index of the path, or the spine length.
  QVEXHTMLNavDocument(QVEResourceOpenFunction open, const QVEOPFPackage* package,
                      const UnicodeString& path);
  ~QVEXHTMLNavDocument() override;
  QVEXHTMLNavDocument(const QVEXHTMLNavDocument&) = delete;
  QVEXHTMLNavDocument& operator=(const QVEXHTMLNavDocument&) = delete;

  // The factory a QVEBaseBook takes.
  static QVEXHTMLNavDocumentFactory Factory();

  int32_t GetChapterIndex() const override { return chapterIndex_; }
  bool IsParsed() const override { return parsed_; }
  void SetParseContext(QVECSSStyleSheetCache* sheets, IQVFontEngineLite* fontEngine) override;
  int32_t Parse() override;
  int32_t BuildToc() override;
  QVEXHTMLTocPoint* GetRoot() override { return root_.get(); }
  QVEHTMLStructureDoc* GetStructure() override;
  const UnicodeString& GetPath() const { return path_; }

 private:
  QVEBaseBook* book_ = nullptr;
  QVEResourceOpenFunction open_;
  const QVEOPFPackage* package_ = nullptr;
  UnicodeString path_;
  int32_t chapterIndex_ = 0;
  QVECSSStyleSheetCache* sheets_ = nullptr;
  IQVFontEngineLite* fontEngine_ = nullptr;
  bool parsed_ = false;
  std::unique_ptr<QVEHTMLParseDriver> driver_;
  std::unique_ptr<QVEXHTMLTocPoint> root_;
};
