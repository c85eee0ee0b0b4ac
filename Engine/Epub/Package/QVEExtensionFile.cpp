#include "Engine/Epub/Package/Header/QVEExtensionFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>

#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

UnicodeString Utf8(const char* text) {
  UnicodeString s;
  if (text) s.SetUtf8(text);
  return s;
}

// Reads an entry whole and checks the size the caller accepts.
int32_t ReadText(const QVEEntryReader& reader, const UnicodeString& path, int64_t maxBytes,
                 std::unique_ptr<uint8_t, FreeDeleter>* out) {
  if (!reader) return QVE_NOT_READY;
  uint8_t* raw = nullptr;
  int64_t length = 0;
  const int32_t rc = reader(path, &raw, &length);
  out->reset(raw);
  if (rc != QVE_OK) return rc;
  if (!raw || length > maxBytes) return QVE_ERR_READ_FILE;
  return QVE_OK;
}

// C atoi on the leading digits, saturated instead of overflowing.
int32_t LeadingInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > static_cast<int64_t>(INT32_MAX) + 1) v = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

// A decimal integer; false without digits or outside int64.
bool ParseInt64(const char* text, int64_t* out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  *out = static_cast<int64_t>(v);
  return true;
}

// The text of an option: its first child node when that is text.
const char* OptionText(const XMLDomNode& option) {
  XMLDomNode child;
  if (option.GetFirstChild(&child) != 0 || child.GetNodeType() != XMLDOM_NODE_TEXT) return nullptr;
  return child.GetName();
}

// Calls visit(name, value) for each "option" child with a name and a text.
template <class Visit>
void EachOption(const XMLDomNode& parent, Visit&& visit) {
  XMLDomNode option;
  if (parent.GetChildElement("option", &option) != 0) return;
  do {
    const char* name = option.GetAttribute("name");
    const char* value = OptionText(option);
    if (name && value) visit(name, value);
  } while (option.GetNextSiblingElement("option", &option) == 0);
}

// Code of a value among names listed in code order; -1 when not listed.
int32_t CodeOf(const char* value, std::initializer_list<const char*> names) {
  int32_t code = 0;
  for (const char* n : names) {
    if (Is(value, n)) return code;
    ++code;
  }
  return -1;
}

int32_t PatchOpType(const char* text, bool allowMove) {
  if (Is(text, "INSERT")) return QVE_PATCH_OP_INSERT;
  if (Is(text, "DELETE")) return QVE_PATCH_OP_DELETE;
  if (allowMove && Is(text, "MOVE")) return QVE_PATCH_OP_MOVE;
  return QVE_PATCH_OP_OTHER;
}

}  // namespace

// --- Revision patch ---

int32_t QVERevisionPatch::Read(QVEBaseBook* book, const QVEPatchEntry& entry) {
  if (!book || entry.path.GetLength() == 0) return QVE_BAD_ARGUMENT;
  return Read(book->GetEntryReader(kMaxPatchBytes), entry);
}

int32_t QVERevisionPatch::Read(const QVEEntryReader& reader, const QVEPatchEntry& entry) {
  if (!reader || entry.path.GetLength() == 0) return QVE_BAD_ARGUMENT;
  std::unique_ptr<uint8_t, FreeDeleter> bytes;
  if (ReadText(reader, entry.path, kMaxPatchBytes, &bytes) != QVE_OK) return QVE_ERR_READ_FILE;
  return Parse(reinterpret_cast<const char*>(bytes.get()));
}

int32_t QVERevisionPatch::Parse(const char* text) {
  chapterOps_.clear();
  dataOps_.clear();
  if (!text) return QVE_BAD_ARGUMENT;
  XMLDomDocument doc;
  if (!doc.Parse(QVEUtil::SkipUtf8Bom(text), false)) return QVE_ERR_BAD_XML;
  XMLDomNode* root = doc.GetRootElement();
  if (!root || !Is(root->GetName(), "QVE_Patch")) return QVE_ERR_XML_ROOT;
  const char* bookId = root->GetAttribute("BookID");
  const char* src = root->GetAttribute("SrcRevision");
  const char* dest = root->GetAttribute("DestRevision");
  const char* version = root->GetAttribute("Version");
  if (!bookId || !src || !dest || !version) return QVE_FAIL;
  bookId_ = Utf8(bookId);
  srcRevision_ = Utf8(src);
  destRevision_ = Utf8(dest);
  version_ = Utf8(version);

  XMLDomNode op;
  if (root->GetChildElement("ChapterOp", &op) == 0) {
    do {
      if (chapterOps_.size() >= kMaxOperations) break;
      const char* type = op.GetAttribute("Type");
      const char* srcId = op.GetAttribute("SrcID");
      const char* destId = op.GetAttribute("DestID");
      if (!type || !srcId || !destId) continue;
      chapterOps_.push_back({PatchOpType(type, true), Utf8(srcId), Utf8(destId)});
    } while (op.GetNextSiblingElement("ChapterOp", &op) == 0);
  }
  if (root->GetChildElement("DataOp", &op) == 0) {
    do {
      if (dataOps_.size() >= kMaxOperations) break;
      const char* type = op.GetAttribute("Type");
      const char* chapter = op.GetAttribute("ChapterID");
      int64_t offset = 0, count = 0;
      if (!type || !chapter || !ParseInt64(op.GetAttribute("Offset"), &offset) ||
          !ParseInt64(op.GetAttribute("Count"), &count) || offset < 0 || count < 1)
        continue;
      dataOps_.push_back({offset, PatchOpType(type, false), count, Utf8(chapter)});
    } while (op.GetNextSiblingElement("DataOp", &op) == 0);
  }
  return chapterOps_.empty() && dataOps_.empty() ? QVE_FAIL : QVE_OK;
}

int32_t QVERevisionPatch::ApplyToOffset(const wchar_t* chapterId, int64_t offset,
                                        int64_t* newOffset, bool* deleted) const {
  if (!chapterId || !newOffset || !deleted || offset < 0) return QVE_BAD_ARGUMENT;
  *newOffset = offset;
  *deleted = false;
  for (const QVEChapterOp& op : chapterOps_) {
    if (!(op.srcId == chapterId)) continue;
    if (op.type == QVE_PATCH_OP_DELETE) {
      *deleted = true;
      return QVE_OK;
    }
    if (op.type != QVE_PATCH_OP_MOVE) return QVE_FAIL;
  }
  int64_t r = offset;
  for (const QVEDataOp& op : dataOps_) {
    if (!(op.chapterId == chapterId)) continue;
    if (op.offset > offset) break;
    int64_t step = 0;
    if (op.type == QVE_PATCH_OP_DELETE) {
      // offset - op.offset >= 0 here, so this is O + N > L without overflow.
      step = op.count > offset - op.offset ? -(offset - op.offset) : -op.count;
    } else if (op.type == QVE_PATCH_OP_INSERT) {
      step = op.count;
    }
    if (__builtin_add_overflow(r, step, &r)) return QVE_FAIL;
  }
  if (r < 0) return QVE_FAIL;
  *newOffset = r;
  return QVE_OK;
}

// --- Extension file ---

QVEExtensionFile::QVEExtensionFile(QVEBaseBook* book) {
  if (book) reader_ = book->GetEntryReader(kMaxExtensionBytes);
}

QVEExtensionFile::QVEExtensionFile(QVEEntryReader reader) : reader_(std::move(reader)) {}

QVEExtensionFile::~QVEExtensionFile() = default;

uint32_t QVEExtensionFile::ParseVersion(const char* text) {
  if (!text || !*text) return 0;
  static const struct { const char* text; uint32_t code; } kVersions[] = {
      {"1.0.0", 0x10000}, {"2.0.0", 0x20000}, {"2.1.0", 0x20100}, {"2.2.0", 0x20200},
      {"2.3.0", 0x20300}, {"2.4.0", 0x20400}, {"2.5.0", 0x20500}, {"2.6.0", 0x20600},
      {"3.0.0", 0x30000},
  };
  for (const auto& v : kVersions)
    if (std::strcmp(text, v.text) == 0) return v.code;
  return 0xFFFFFF;
}

int32_t QVEExtensionFile::Read() {
  std::unique_ptr<uint8_t, FreeDeleter> bytes;
  const int32_t rc = ReadText(reader_, Utf8(kPath),
                              kMaxExtensionBytes, &bytes);
  if (rc != QVE_OK) return rc;
  return Parse(reinterpret_cast<const char*>(bytes.get()));
}

int32_t QVEExtensionFile::Parse(const char* text) {
  ReleasePatches();
  entries_.clear();
  patches_.clear();
  if (!text) return QVE_BAD_ARGUMENT;
  XMLDomDocument doc;
  if (!doc.Parse(QVEUtil::SkipUtf8Bom(text), false)) return QVE_ERR_BAD_XML;
  XMLDomNode* root = doc.GetRootElement();
  if (!root || !Is(root->GetName(), "sorvel-extension")) return QVE_ERR_XML_ROOT;
  formatVersion_ = ParseVersion(root->GetAttribute("version"));
  XMLDomNode part;
  if (root->GetChildElement("writing-options", &part) == 0) ReadWritingOptions(part);
  if (root->GetChildElement("display-options", &part) == 0) ReadDisplayOptions(part);
  if (root->GetChildElement("patches", &part) == 0) ReadPatches(part);
  patches_.resize(entries_.size());
  return QVE_OK;
}

void QVEExtensionFile::ReadWritingOptions(const XMLDomNode& options) {
  EachOption(options, [this](const char* name, const char* value) {
    int32_t code = -1;
    if (Is(name, "writing-mode")) {
      if ((code = CodeOf(value, {"horizontal-tb", "vertical-rl", "vertical-lr"})) >= 0) writingMode_ = code;
    } else if (Is(name, "direction")) {
      if ((code = CodeOf(value, {"ltr", "rtl"})) >= 0) direction_ = code;
    }
  });
}

void QVEExtensionFile::ReadDisplayOptions(const XMLDomNode& options) {
  const int32_t layout = CodeOf(options.GetAttribute("layout"),
                                {"reflow", "fixed-page", "comics-frame", "transverse-comic", "vertical-comic"});
  if (layout >= 0) displayOptions_.layout = layout;
  EachOption(options, [this](const char* name, const char* value) {
    QVE_DISPLAY_OPTIONS& d = displayOptions_;
    if (Is(name, "open-to-spread")) {
      d.openToSpread = Is(value, "true");
    } else if (Is(name, "fitst-on-right")) {  // the file format's own spelling
      d.firstOnRight = Is(value, "true");
    } else if (Is(name, "orientation-lock")) {
      if (Is(value, "landscape-only")) d.orientationLock = 1;
      if (Is(value, "portrait-only")) d.orientationLock = 2;
      if (Is(value, "none")) d.orientationLock = 0;
    } else if (Is(name, "page-width")) {
      d.pageWidth = LeadingInt(value);
    } else if (Is(name, "page-height")) {
      d.pageHeight = LeadingInt(value);
    }
  });
}

void QVEExtensionFile::ReadPatches(const XMLDomNode& patches) {
  XMLDomNode patch;
  if (patches.GetChildElement("patch", &patch) != 0) return;
  do {
    if (entries_.size() >= kMaxPatchEntries) return;
    const char* file = patch.GetAttribute("file");
    const char* bookId = patch.GetAttribute("sorvel-book-id");
    const char* src = patch.GetAttribute("src-revision");
    const char* dest = patch.GetAttribute("dest-revision");
    if (!file || !bookId || !src || !dest) continue;
    UnicodeString path(L"META-INF/");
    path += Utf8(file).GetBuffer();
    entries_.push_back({path, Utf8(bookId), Utf8(src), Utf8(dest)});
  } while (patch.GetNextSiblingElement("patch", &patch) == 0);
}

int32_t QVEExtensionFile::SetFromDescription(const QVE_FICTION_EXTINFO* description) {
  if (!description || !description->version) return QVE_BAD_ARGUMENT;
  UnicodeString version(description->version);
  formatVersion_ = ParseVersion(version.GetUtf8());
  writingMode_ = description->writingMode;
  direction_ = description->direction;
  displayOptions_.layout = description->layout;
  displayOptions_.orientationLock = description->orientationLock;
  displayOptions_.openToSpread = description->openToSpread;
  displayOptions_.firstOnRight = description->firstOnRight;
  displayOptions_.pageWidth = description->pageWidth;
  displayOptions_.pageHeight = description->pageHeight;
  return QVE_OK;
}

QVERevisionPatch* QVEExtensionFile::GetPatch(size_t index) {
  if (index >= entries_.size()) return nullptr;
  if (patches_.size() < entries_.size()) patches_.resize(entries_.size());
  if (patches_[index]) return patches_[index].get();
  auto patch = std::make_unique<QVERevisionPatch>();
  if (patch->Read(reader_, entries_[index]) != QVE_OK) return nullptr;
  patches_[index] = std::move(patch);
  return patches_[index].get();
}

void QVEExtensionFile::ReleasePatches() {
  for (auto& p : patches_) p.reset();
}

int32_t QVEExtensionFile::UpdateOffset(const wchar_t* srcRevision, const wchar_t* destRevision,
                                       const wchar_t* chapterId, int64_t offset, int64_t* newOffset,
                                       bool* deleted) {
  if (!srcRevision || !destRevision || !chapterId || !newOffset || !deleted || offset < 0)
    return QVE_BAD_ARGUMENT;
  *newOffset = offset;
  *deleted = false;
  // A revision reached twice means the entries loop without reaching the
  // destination, so the chain has at most as many steps as there are entries.
  std::vector<size_t> chain;
  std::set<UnicodeString> visited;
  UnicodeString current(srcRevision);
  const UnicodeString target(destRevision);
  while (!(current == target)) {
    if (!visited.insert(current).second) return QVE_ERR_NO_PATCH_CHAIN;
    size_t i = 0;
    while (i < entries_.size() && !(entries_[i].srcRevision == current)) ++i;
    if (i == entries_.size()) return QVE_ERR_NO_PATCH_CHAIN;
    chain.push_back(i);
    current = entries_[i].destRevision;
  }
  for (size_t index : chain) {
    const QVERevisionPatch* patch = GetPatch(index);
    if (!patch) return QVE_ERR_PATCH_APPLY;
    int64_t moved = 0;
    bool gone = false;
    if (patch->ApplyToOffset(chapterId, *newOffset, &moved, &gone) != QVE_OK) return QVE_ERR_PATCH_APPLY;
    *newOffset = moved;
    if (gone) {
      *deleted = true;
      return QVE_OK;
    }
  }
  return QVE_OK;
}
