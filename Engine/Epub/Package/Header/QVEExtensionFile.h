#pragma once
// The product extension file "META-INF/sorvel-extension.xml" (writing and
// display options, the list of revision patches) and the revision patches
// that move a stored chapter offset from one revision of a book to another.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/Epub/Package/Header/QVEPackageTypes.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class QVEBaseBook;
class XMLDomNode;

// Reads a whole archive entry into a malloc'd, zero-terminated buffer the
// caller frees; 0 on success, else the reader's code.
using QVEEntryReader = std::function<int32_t(const UnicodeString& path, uint8_t** data, int64_t* length)>;

// One "patch" element: where the patch file lies and which revisions it joins.
struct QVEPatchEntry {
  UnicodeString path;  // "META-INF/" + the "file" attribute
  UnicodeString bookId;
  UnicodeString srcRevision;
  UnicodeString destRevision;
};

enum QVEPatchOpType : int32_t {
  QVE_PATCH_OP_OTHER = 0,
  QVE_PATCH_OP_INSERT = 1,
  QVE_PATCH_OP_DELETE = 2,
  QVE_PATCH_OP_MOVE = 3,
};

struct QVEChapterOp {
  int32_t type = QVE_PATCH_OP_OTHER;
  UnicodeString srcId;
  UnicodeString destId;
};

struct QVEDataOp {
  int64_t offset = 0;
  int32_t type = QVE_PATCH_OP_OTHER;
  int64_t count = 0;
  UnicodeString chapterId;
};

class QVERevisionPatch {
 public:
  // Patch files larger than this are refused.
  static constexpr int64_t kMaxPatchBytes = 16 << 20;
  // Operations kept per list; far beyond any real revision.
  static constexpr size_t kMaxOperations = 1 << 20;

  QVERevisionPatch() = default;
  QVERevisionPatch(const QVERevisionPatch&) = delete;
  QVERevisionPatch& operator=(const QVERevisionPatch&) = delete;

  // 5 without book or with an empty path, 2013 unreadable, 2014 not XML,
  // 2015 no "QVE_Patch" root, 1 a header attribute missing or no operation.
  int32_t Read(QVEBaseBook* book, const QVEPatchEntry& entry);
  int32_t Read(const QVEEntryReader& reader, const QVEPatchEntry& entry);
  // The same on the file's text (NUL-terminated UTF-8).
  int32_t Parse(const char* text);

  // Moves a source-revision offset of a chapter to the destination
  // revision: 5 for a null argument or a negative offset, 1 when the chapter
  // did not exist in the source revision or the offset would leave int64
  // or fall below 0.
  int32_t ApplyToOffset(const wchar_t* chapterId, int64_t offset, int64_t* newOffset,
                        bool* deleted) const;

  const UnicodeString& GetBookId() const { return bookId_; }
  const UnicodeString& GetSrcRevision() const { return srcRevision_; }
  const UnicodeString& GetDestRevision() const { return destRevision_; }
  const UnicodeString& GetVersion() const { return version_; }
  const std::vector<QVEChapterOp>& GetChapterOps() const { return chapterOps_; }
  const std::vector<QVEDataOp>& GetDataOps() const { return dataOps_; }

 private:
  UnicodeString bookId_, srcRevision_, destRevision_, version_;
  std::vector<QVEChapterOp> chapterOps_;
  std::vector<QVEDataOp> dataOps_;
};

class QVEExtensionFile {
 public:
  static constexpr char kPath[] = "META-INF/sorvel-extension.xml";
  // Extension files larger than this are refused.
  static constexpr int64_t kMaxExtensionBytes = 1 << 20;
  // Patch entries kept; far beyond the revisions of any real book.
  static constexpr size_t kMaxPatchEntries = 4096;

  explicit QVEExtensionFile(QVEBaseBook* book);
  // Entries are read through the given reader instead of a book.
  explicit QVEExtensionFile(QVEEntryReader reader);
  ~QVEExtensionFile();
  QVEExtensionFile(const QVEExtensionFile&) = delete;
  QVEExtensionFile& operator=(const QVEExtensionFile&) = delete;

  // 0, the reader's code, 2014 not XML, 2015 no "sorvel-extension" root.
  int32_t Read();
  // The same on the file's text (NUL-terminated UTF-8).
  int32_t Parse(const char* text);
  // A serial-fiction book's description: 5 without description or version
  // text. The patch list stays empty.
  int32_t SetFromDescription(const QVE_FICTION_EXTINFO* description);
  // Version code (major << 16 | minor << 8 | patch) of a "version" text:
  // 0 absent, 0xFFFFFF not a known version.
  static uint32_t ParseVersion(const char* text);

  uint32_t GetFormatVersion() const { return formatVersion_; }
  int32_t GetWritingMode() const { return writingMode_; }
  int32_t GetDirection() const { return direction_; }
  const QVE_DISPLAY_OPTIONS& GetDisplayOptions() const { return displayOptions_; }
  const std::vector<QVEPatchEntry>& GetPatchEntries() const { return entries_; }

  // Moves an offset along the chain of patches from the source to the
  // destination revision: 5 null argument or negative offset, 2029 no
  // chain (nothing loaded then), 2030 a patch of the chain cannot be loaded
  // or applied; the new offset then holds the value before that step.
  int32_t UpdateOffset(const wchar_t* srcRevision, const wchar_t* destRevision,
                       const wchar_t* chapterId, int64_t offset, int64_t* newOffset, bool* deleted);
  // The patch of an entry, loaded on first use; null for a bad index or a
  // patch that does not load (tried again on the next call).
  QVERevisionPatch* GetPatch(size_t index);
  bool IsPatchLoaded(size_t index) const { return index < patches_.size() && patches_[index]; }
  // Drops every loaded patch; they load again when needed.
  void ReleasePatches();

 private:
  void ReadWritingOptions(const XMLDomNode& options);
  void ReadDisplayOptions(const XMLDomNode& options);
  void ReadPatches(const XMLDomNode& patches);

  QVEEntryReader reader_;
  uint32_t formatVersion_ = 0;
  int32_t writingMode_ = 0;
  int32_t direction_ = 0;
  QVE_DISPLAY_OPTIONS displayOptions_;
  std::vector<QVEPatchEntry> entries_;
  std::vector<std::unique_ptr<QVERevisionPatch>> patches_;
};
