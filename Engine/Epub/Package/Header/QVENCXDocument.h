#pragma once
// The NCX table of contents: the file's navMap of nested navPoints, read
// into IQVETocPoint entries whose destinations resolve to spine items. The
// file is parsed into a QVEXmlTree: the engine's DOM alone takes longer
// than the whole read may on a large NCX.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/Package/Header/IQVETocPoint.h"
#include "Engine/Epub/Package/Header/QVEExtensionFile.h"
#include "Engine/Epub/Package/Header/QVEOPFPackage.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class QVEBaseBook;
class QVEXmlNode;
struct QVENCXReadContext;

class QVENCXNavPoint : public IQVETocPoint {
 public:
  explicit QVENCXNavPoint(const QVEOPFPackage* package) : package_(package) {}
  ~QVENCXNavPoint() override = default;
  QVENCXNavPoint(const QVENCXNavPoint&) = delete;
  QVENCXNavPoint& operator=(const QVENCXNavPoint&) = delete;

  const wchar_t* GetTitle() override { return title_.GetBuffer(); }
  const wchar_t* GetDestHref() override { return destHref_.GetBuffer(); }
  int32_t GetDestPosition(QV_FLOWPOSITION* out) override;
  // Null when the href is empty or has no "#".
  const wchar_t* GetDestAnchor() override;
  int32_t GetDepth() override { return depth_; }
  bool IsContentValid() override { return contentValid_; }
  uint32_t GetChildCount() override { return static_cast<uint32_t>(children_.size()); }
  IQVETocPoint* GetChild(uint32_t index) override;

  // Reads a "navPoint" element and its children (5 null element, 1 not a
  // navPoint); the counter grows by one for each child kept.
  int32_t Parse(const QVEXmlNode* element, int32_t* entryCount);
  // 0 when the href names a spine item, else 1.
  int32_t ResolveDestination();

  void SetDepth(int32_t depth) { depth_ = depth; }
  QVENCXNavPoint* GetParent() const { return parent_; }
  const UnicodeString& GetId() const { return id_; }
  int32_t GetPlayOrder() const { return playOrder_; }

 protected:
  int32_t ParseWith(const QVEXmlNode& element, QVENCXReadContext* context);
  // Reads the navPoint children of an element one level deeper.
  void ReadChildren(const QVEXmlNode& element, QVENCXReadContext* context);

  QVENCXNavPoint* parent_ = nullptr;
  std::vector<std::unique_ptr<QVENCXNavPoint>> children_;
  int32_t depth_ = 0;
  UnicodeString id_;
  int32_t playOrder_ = 0;
  UnicodeString title_;
  UnicodeString destHref_;
  UnicodeString anchor_;
  bool hasAnchor_ = false;
  QV_FLOWPOSITION destPosition_;
  bool resolved_ = false;
  bool contentValid_ = true;
  const QVEOPFPackage* package_ = nullptr;  // not owned
};

// The root of an NCX tree; it counts every entry below it.
class QVENCXNavMap : public QVENCXNavPoint {
 public:
  explicit QVENCXNavMap(const QVEOPFPackage* package) : QVENCXNavPoint(package) {}
  bool IsContentValid() override { return true; }
  // Reads a "navMap" element (1 when it is not one).
  int32_t Parse(const QVEXmlNode* navMap);
  int32_t GetEntryCount() const { return entryCount_; }
  void Clear();

 private:
  int32_t entryCount_ = 0;
};

class QVENCXDocument {
 public:
  // NCX files larger than this are refused.
  static constexpr int64_t kMaxNcxBytes = 16 << 20;
  // Levels of nested entries read; deeper entries are dropped.
  static constexpr int32_t kMaxDepth = 64;
  // Entries read in all; the rest are dropped.
  static constexpr int32_t kMaxEntries = 1 << 16;

  QVENCXDocument(QVEBaseBook* book, const QVEOPFPackage* package, const UnicodeString& path);
  // The file is read through the given reader instead of a book.
  QVENCXDocument(QVEEntryReader reader, const QVEOPFPackage* package, const UnicodeString& path);
  QVENCXDocument(const QVENCXDocument&) = delete;
  QVENCXDocument& operator=(const QVENCXDocument&) = delete;

  // 4 without reader, package or path; the reader's code; 1 not XML, no
  // "ncx" root or no "navMap".
  int32_t Parse();
  // The same on the file's text (NUL-terminated UTF-8).
  int32_t ParseText(const char* text);
  // A serial-fiction book's table: the text of a "navMap" element. 4
  // without package, 5 null or empty text, 1 not XML or another root.
  int32_t ParseNavMapText(const char* text);

  QVENCXNavMap* GetNavMap() { return &navMap_; }
  const std::vector<QVEOPFMeta>& GetMetas() const { return metas_; }
  const UnicodeString& GetDocTitle() const { return docTitle_; }
  const UnicodeString& GetDocAuthor() const { return docAuthor_; }

 private:
  QVEEntryReader reader_;
  const QVEOPFPackage* package_ = nullptr;  // not owned
  UnicodeString path_;
  std::vector<QVEOPFMeta> metas_;
  UnicodeString docTitle_;
  UnicodeString docAuthor_;
  QVENCXNavMap navMap_;
};
