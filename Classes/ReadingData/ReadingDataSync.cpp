// What the reading-data sync sends and receives: the progress item, the
// sync document and the merge of the service's reading data.
#include <libxml/tree.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIColor_QvExtend.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/ReadingData/ReadingDataXml.h"

namespace {

using reading_xml::First;
using reading_xml::Integer;
using reading_xml::Named;
using reading_xml::Node;
using reading_xml::Ns;

bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

// The element's text; none without the element.
std::optional<std::string> Text(Node e) {
  if (!e) return std::nullopt;
  Node only = e->children;
  if (!only) return std::string();
  if (only->type == XML_TEXT_NODE && !only->next)
    return std::string(only->content ? reinterpret_cast<const char*>(only->content) : "");
  xmlChar* v = xmlNodeGetContent(e);
  std::string out = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return out;
}

Ref<NSString> ChildText(Node e, const char* name) { return Ns(Text(First(e, name))); }

int64_t ChildInteger(Node e, const char* name) {
  auto t = Text(First(e, name));
  return t ? Integer(*t) : 0;
}

QVFlowPosition PositionOf(Node e) {
  return QVFlowPosition{ChildInteger(e, "ChapterIndex"), ChildInteger(e, "ParaIndex"), ChildInteger(e, "AtomIndex")};
}

Ref<QVChapterOffset> OffsetOf(Node e) {
  auto o = QVChapterOffset::new_();
  auto chapter = ChildText(e, "ChapterID");
  o->setChapterID(NonEmpty(chapter) ? chapter : nullptr);
  o->setOffset(ChildInteger(e, "Offset"));
  return o;
}

void Escaped(std::string* out, const Ref<NSString>& s) {
  if (!s || s->length() == 0) return;
  const std::string u = NSString_QvExtend::qvXmlSafeString(s)->utf8();
  for (char c : u) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '\r': *out += "&#13;"; break;
      default: *out += c;
    }
  }
}

void Element(std::string* out, const char* name, const Ref<NSString>& text) {
  *out += '<';
  *out += name;
  if (!NonEmpty(text)) {
    *out += "/>";
    return;
  }
  *out += '>';
  Escaped(out, text);
  *out += "</";
  *out += name;
  *out += '>';
}

void Element(std::string* out, const char* name, const std::string& text) {
  *out += '<';
  *out += name;
  *out += '>';
  *out += text;
  *out += "</";
  *out += name;
  *out += '>';
}

// Offsets and indexes are 64-bit: a book can hold more atoms than 32 bits.
std::string Decimal(int64_t v) { return std::to_string(v); }

void PositionOut(std::string* out, const char* name, const Ref<RefContent>& ref) {
  *out += '<';
  *out += name;
  *out += '>';
  Element(out, "ChapterID", ref ? ref->chapterID() : nullptr);
  QVFlowPosition p = ref ? ref->flowPos() : QVFlowPosition{};
  Element(out, "Offset", Decimal(ref ? ref->offset() : 0));
  Element(out, "ChapterIndex", Decimal(p.chapterIndex));
  Element(out, "ParaIndex", Decimal(p.paraIndex));
  Element(out, "AtomIndex", Decimal(p.atomIndex));
  *out += "</";
  *out += name;
  *out += '>';
}

struct Incoming {
  std::vector<Ref<BookmarkModel>> bookmarks;
  std::vector<Ref<DigestModel>> digests;
  std::unordered_map<std::string, std::string> deleted;  // id -> time as written
};

std::string Key(const Ref<NSString>& id) { return id ? id->utf8() : std::string(); }

}  // namespace

Ref<NSMutableDictionary> ReadingDataModel::dictionaryForSyncProgress(const Ref<RefContent>& ref) {
  const double now = std::round(NSDate::date()->timeIntervalSince1970());
  auto stamp = NSString::fromUTF8(std::to_string(static_cast<long long>(now)));
  QVFlowPosition p = ref ? ref->flowPos() : QVFlowPosition{};
  auto chapter = ref && NonEmpty(ref->chapterID()) ? ref->chapterID() : "0"_ns;
  auto pos = NSArray::of({chapter, NSString::fromUTF8(Decimal(ref ? ref->offset() : 0)),
                          NSString::fromUTF8(Decimal(p.chapterIndex)), NSString::fromUTF8(Decimal(p.paraIndex)),
                          NSString::fromUTF8(Decimal(p.atomIndex))});
  return NSMutableDictionary::of({{"Type"_ns, "PROGRESS"_ns},
                                  {"DataID"_ns, "0"_ns},
                                  {"CreateTime"_ns, stamp},
                                  {"LastModifyTime"_ns, stamp},
                                  {"RefPos"_ns, pos}});
}

Ref<NSString> ReadingDataModel::xmlStringForSyncReadingData() {
  if (bookMarks_.empty() && digests_.empty() && syncRevision_ == 0 && tombstones_.empty()) return nullptr;
  std::string out;
  out.reserve(256 + (bookMarks_.size() + digests_.size()) * 480 + tombstones_.size() * 120);
  out += "<BookInfo>";
  Element(&out, "Version", latestDataModelVersion());
  Element(&out, "BookID", bookID_);
  Element(&out, "BookRevision", bookRevision_);
  Element(&out, "KernelVersion", kernelVersion_);
  out += "<ReadingData>";
  auto common = [&](const Ref<BaseDataModel>& r) {
    Element(&out, "DataID", r->dataId());
    Element(&out, "Tag", r->tag());
    Element(&out, "CreateTime", writtenDate(r->createTime()));
    Element(&out, "LastModifyTime", writtenDate(r->lastModifyTime()));
  };
  for (const auto& bm : bookMarks_) {
    out += "<ReadingDataItem><Type>BOOKMARK</Type>";
    common(bm);
    Element(&out, "RefContent", bm->content());
    PositionOut(&out, "RefPos", bm->refPos());
    out += "</ReadingDataItem>";
  }
  for (const auto& d : digests_) {
    out += "<ReadingDataItem><Type>COMMENT</Type>";
    common(d);
    Element(&out, "RefContent", d->content());
    if (NonEmpty(d->notes())) Element(&out, "Content", d->notes());
    Element(&out, "Color", d->lineColor() ? UIColor_QvExtend::qvRGBString(d->lineColor()) : nullptr);
    PositionOut(&out, "BeginRefPos", d->start());
    PositionOut(&out, "EndRefPos", d->end());
    out += "</ReadingDataItem>";
  }
  // Deletions travel too, so another device does not bring them back.
  for (const auto& t : tombstones_) {
    out += "<ReadingDataItem><Type>DELETED</Type>";
    Element(&out, "DataID", t.dataId);
    Element(&out, "LastModifyTime", writtenDate(t.time));
    out += "</ReadingDataItem>";
  }
  out += "</ReadingData></BookInfo>";
  return NSString::fromUTF8(out);
}

void ReadingDataModel::loadDocumentWithXMLString(const Ref<NSString>& text) {
  document_ = text ? XMLDocument::alloc()->initWithXMLString_error(text, nullptr) : nullptr;
}

void ReadingDataModel::mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision(
    const Ref<XMLElement>& element, int64_t revision, const Ref<NSString>& src, const Ref<NSString>& dst) {
  mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision_save(element, revision, src, dst, true);
}

void ReadingDataModel::mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision_save(
    const Ref<XMLElement>& element, int64_t revision, const Ref<NSString>& src, const Ref<NSString>& dst,
    bool save) {
  if (!element) return;
  Node root = static_cast<Node>(element->rawNode());
  if (!root) return;
  const bool reanchor = NonEmpty(src) && compareBookRevision_with(src, dst) != NSOrderedSame;
  auto w = bookWrapper();

  Incoming in;
  size_t items = 0;
  for (Node e = root->children; e; e = e->next) {
    if (!Named(e, "ReadingDataItem")) continue;
    // More than a file may hold is not a book's reading data.
    if (++items > kReadingDataMaxRecords) break;
    auto type = Text(First(e, "Type"));
    if (!type) continue;
    auto stamp = [&](const Ref<BaseDataModel>& r) {
      r->setDataId(ChildText(e, "DataID"));
      auto created = Text(First(e, "CreateTime"));
      auto changed = Text(First(e, "LastModifyTime"));
      r->setCreateTime(created ? dateFromWrittenText(*created) : nullptr);
      r->setLastModifyTime(changed ? dateFromWrittenText(*changed) : nullptr);
      r->setAuthor(ChildText(e, "Author"));
      r->setTag(ChildText(e, "Tag"));
    };
    if (*type == "BOOKMARK") {
      Node ref = First(e, "RefPos");
      auto bm = BookmarkModel::alloc()->initWithBookWrapper_chapterOffset_content_refPos(
          w, OffsetOf(ref), ChildText(e, "RefContent"), PositionOf(ref));
      stamp(bm);
      in.bookmarks.push_back(bm);
    } else if (*type == "COMMENT") {
      Node s = First(e, "BeginRefPos");
      Node t = First(e, "EndRefPos");
      auto d = DigestModel::alloc()
                   ->initWithBookWrapper_startPosition_startChapterOffset_endPosition_endChapterOffset_content_notes(
                       w, PositionOf(s), OffsetOf(s), PositionOf(t), OffsetOf(t), ChildText(e, "RefContent"),
                       ChildText(e, "Content"));
      stamp(d);
      auto color = ChildText(e, "Color");
      if (NonEmpty(color)) d->setLineColor(UIColor_QvExtend::qvColorWithRGBString(color));
      if (!d->lineColor()) d->setLineColor(DigestModel::digestLineColorForIndex(0));
      in.digests.push_back(d);
    } else if (*type == "DELETED") {
      auto id = Key(ChildText(e, "DataID"));
      auto changed = Text(First(e, "LastModifyTime"));
      if (id.empty()) continue;
      std::string when = changed ? *changed : std::string();
      auto& kept = in.deleted[id];
      if (when > kept) kept = when;
    }
  }

  // Per record the later change wins (the service on a tie); a deletion
  // wins over a record not changed since. Times compare as written.
  std::unordered_map<std::string, std::string> localDeleted;
  for (const auto& t : tombstones_) {
    auto& kept = localDeleted[Key(t.dataId)];
    std::string when = writtenDate(t.time);
    if (when > kept) kept = when;
  }
  bool differs = false;
  auto goneBy = [](const std::unordered_map<std::string, std::string>& deleted, const std::string& id,
                   const std::string& changed) {
    auto it = deleted.find(id);
    return it != deleted.end() && it->second >= changed;
  };
  auto mergeList = [&](auto& incoming, auto& local) {
    using List = std::remove_reference_t<decltype(local)>;
    std::unordered_map<std::string, size_t> localById;
    for (size_t i = 0; i < local.size(); ++i) localById.emplace(Key(local[i]->dataId()), i);
    std::vector<bool> taken(local.size(), false);
    List out;
    out.reserve(incoming.size() + local.size());
    for (auto& r : incoming) {
      const std::string id = Key(r->dataId());
      const std::string theirs = writtenDate(r->lastModifyTime());
      auto it = id.empty() ? localById.end() : localById.find(id);
      if (it != localById.end() && !taken[it->second]) {
        taken[it->second] = true;
        auto& mine = local[it->second];
        if (writtenDate(mine->lastModifyTime()) > theirs) {
          out.push_back(mine);
          differs = true;
        } else {
          out.push_back(r);
        }
        continue;
      }
      if (!id.empty() && goneBy(localDeleted, id, theirs)) {
        differs = true;  // deleted here after the service's last change
        continue;
      }
      out.push_back(r);
    }
    for (size_t i = 0; i < local.size(); ++i) {
      if (taken[i]) continue;
      const std::string id = Key(local[i]->dataId());
      if (!id.empty() && goneBy(in.deleted, id, writtenDate(local[i]->lastModifyTime()))) continue;
      out.push_back(local[i]);
      differs = true;  // the service lacks it
    }
    return out;
  };
  auto marks = mergeList(in.bookmarks, bookMarks_);
  auto digests = mergeList(in.digests, digests_);

  // Deletions from both sides are kept, the later time of each.
  for (const auto& [id, when] : in.deleted) {
    auto it = localDeleted.find(id);
    if (it == localDeleted.end() || it->second < when) {
      recordDeletion(NSString::fromUTF8(id), when.empty() ? nullptr : dateFromWrittenText(when));
    }
  }
  for (const auto& [id, when] : localDeleted) {
    auto it = in.deleted.find(id);
    if (it == in.deleted.end() || it->second < when) differs = true;
  }

  setBookMarks(std::move(marks));
  setDigests(std::move(digests));
  sortBookMarkByIndex();
  sortDigestByIndex();

  if (reanchor) {
    auto hub = AccountManager::sharedManager();
    auto path = hub ? hub->bookDataFile(bookID_) : nullptr;
    Ref<QVBookWrapper> book;
    if (path && NSFileManager::defaultManager()->fileExistsAtPath(path)) {
      book = DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(path, w ? w->password() : nullptr,
                                                                         nullptr, true);
    }
    if (book) {
      book->setLocalBookID(bookID_);
      book->prepareParseContent();
      applyRefContentUpdateWithBookWrapper(book);
      DocKernelAdapter::closeBook(book);
    }
  }
  // What differs from the service's copy still has to go up.
  modified_ = reanchor || differs;
  syncRevision_ = revision;
  if (save) saveDocument();
  notifyBookMarkChange();
  notifyDigestChange();
}
