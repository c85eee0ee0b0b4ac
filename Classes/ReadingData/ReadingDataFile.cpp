// The reading-data file: loading all three versions against the open book,
// and saving version "2.0".
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <limits>
#include <unordered_set>

#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIColor_QvExtend.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/ReadingData/ReadingDataFileRead.h"
#include "Classes/ReadingData/ReadingDataXml.h"

namespace {

using reading_file::FileData;
using reading_file::Position;
using reading_file::Record;
using reading_file::Span;
using reading_xml::Integer;

bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }
Ref<NSString> OrEmpty(const Ref<NSString>& s) { return s ? s : NSString::string(); }

// A text of the file; nil when it is absent.
Ref<NSString> Str(const FileData& f, const Span& s) {
  if (!s.present) return nullptr;
  if (s.len == 0) return NSString::string();
  auto v = NSString::fromUTF8(f.view(s));
  return v ? v : NSString::string();
}

std::optional<std::string_view> View(const FileData& f, const Span& s) {
  if (!s.present) return std::nullopt;
  return f.view(s);
}

QVFlowPosition PositionOf(const Position& p) { return QVFlowPosition{p.chapterIndex, p.paraIndex, p.atomIndex}; }

Ref<QVChapterOffset> OffsetOf(const FileData& f, const Position& p) {
  auto o = QVChapterOffset::new_();
  o->setChapterID(Str(f, p.chapterID));
  o->setOffset(p.offset);
  return o;
}

// The document's root read into plain fields; none without a document.
bool ReadDocument(const Ref<XMLDocument>& document, FileData* out) {
  auto root = document ? document->rootElement() : nullptr;
  if (!root) return false;
  reading_file::ReadTree(static_cast<xmlNodePtr>(root->rawNode()), out);
  return true;
}

bool AllDigits(const Ref<NSString>& s) {
  if (!NonEmpty(s)) return false;
  for (char16_t c : s->utf16()) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// ---- dates: "yyyy-MM-ddTHH:mm:ss" in the device's time zone, done here
// rather than by the general formatter, which costs a formatter per call.

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

// Offsets change on quarter hours at the finest, so one answer serves the
// whole quarter; a file's dates mostly fall close together.
int64_t ZoneOffset(const Ref<NSTimeZone>& zone, double since1970) {
  if (!zone) return 0;
  struct Memo {
    const NSTimeZone* zone = nullptr;
    int64_t quarter = 0;
    int64_t offset = 0;
  };
  thread_local Memo memo;
  const int64_t quarter = static_cast<int64_t>(std::floor(since1970 / 900.0));
  if (memo.zone != zone.get() || memo.quarter != quarter) {
    memo = {zone.get(), quarter, zone->secondsFromGMTForDate(NSDate::dateWithTimeIntervalSince1970(since1970))};
  }
  return memo.offset;
}

bool Digits(std::string_view s, size_t at, size_t n, int64_t* out) {
  int64_t v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// NO for any other form (then the general formatter decides).
bool ParseDate(std::string_view s, const Ref<NSTimeZone>& zone, Ref<NSDate>* out) {
  int64_t y, mo, d, h, mi, se;
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return false;
  if (!Digits(s, 0, 4, &y) || !Digits(s, 5, 2, &mo) || !Digits(s, 8, 2, &d) || !Digits(s, 11, 2, &h) ||
      !Digits(s, 14, 2, &mi) || !Digits(s, 17, 2, &se))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return false;
  int64_t dm;
  {
    int64_t ny, nm;
    CivilFromDays(DaysFromCivil(y, mo, d), &ny, &nm, &dm);
    if (nm != mo) return false;  // no 31 February
  }
  const double wall = static_cast<double>(DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se);
  double t = wall - static_cast<double>(ZoneOffset(zone, wall));
  t = wall - static_cast<double>(ZoneOffset(zone, t));
  *out = NSDate::dateWithTimeIntervalSince1970(t);
  return true;
}

void PutDigits(char* at, int64_t v, int n) {
  for (int i = n - 1; i >= 0; --i, v /= 10) at[i] = static_cast<char>('0' + v % 10);
}

std::string FormatDate(const Ref<NSDate>& date, const Ref<NSTimeZone>& zone) {
  const double t = std::floor(date->timeIntervalSince1970());
  const int64_t local = static_cast<int64_t>(t) + ZoneOffset(zone, t);
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t secs = local - days * 86400;
  int64_t y, m, d;
  CivilFromDays(days, &y, &m, &d);
  if (y >= 0 && y <= 9999) {
    std::string out = "0000-00-00T00:00:00";
    PutDigits(&out[0], y, 4);
    PutDigits(&out[5], m, 2);
    PutDigits(&out[8], d, 2);
    PutDigits(&out[11], secs / 3600, 2);
    PutDigits(&out[14], secs / 60 % 60, 2);
    PutDigits(&out[17], secs % 60, 2);
    return out;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(secs / 3600),
                static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
  return buf;
}

// ---- writing

bool XmlAllowed(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Texts written pass the XML filter (what the XML kit cannot hold becomes
// a blank: one control character would make the whole file unreadable),
// escaped and turned to UTF-8 in one pass.
void AppendEscaped(std::string* out, const Ref<NSString>& s, bool attribute) {
  if (!s || s->length() == 0) return;
  const std::u16string& u = s->utf16();
  for (size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    if (c < 0x80) {
      switch (c) {
        case '&': *out += "&amp;"; continue;
        case '<': *out += "&lt;"; continue;
        case '>': *out += "&gt;"; continue;
        case '"':
          if (attribute) {
            *out += "&quot;";
            continue;
          }
          break;
        case '\r': *out += "&#13;"; continue;
        case '\n':
          if (attribute) {
            *out += "&#10;";
            continue;
          }
          break;
        case '\t':
          if (attribute) {
            *out += "&#9;";
            continue;
          }
          break;
        default: break;
      }
      *out += static_cast<char>(XmlAllowed(c) ? c : U' ');
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    }
    if (!XmlAllowed(c)) {
      *out += ' ';
    } else if (c < 0x800) {
      *out += static_cast<char>(0xC0 | (c >> 6));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out += static_cast<char>(0xE0 | (c >> 12));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (c >> 18));
      *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

void AttrOut(std::string* out, const char* name, const Ref<NSString>& value) {
  *out += ' ';
  *out += name;
  *out += "=\"";
  AppendEscaped(out, value, true);
  *out += '"';
}

void AttrOut(std::string* out, const char* name, const std::string& value) {
  *out += ' ';
  *out += name;
  *out += "=\"";
  *out += value;
  *out += '"';
}

void IntOut(std::string* out, const char* name, int64_t v) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  *out += ' ';
  *out += name;
  *out += "=\"";
  out->append(digits, end);
  *out += '"';
}

void PositionOut(std::string* out, const char* name, const Ref<RefContent>& ref) {
  QVFlowPosition pos = ref ? ref->flowPos() : QVFlowPosition{};
  *out += '<';
  *out += name;
  AttrOut(out, "ChapterID", ref ? ref->chapterID() : nullptr);
  IntOut(out, "Offset", ref ? ref->offset() : 0);
  IntOut(out, "ChapterIndex", pos.chapterIndex);
  IntOut(out, "ParaIndex", pos.paraIndex);
  IntOut(out, "AtomIndex", pos.atomIndex);
  *out += "/>";
}

void TextElement(std::string* out, const char* name, const Ref<NSString>& text) {
  if (!text || text->length() == 0) {
    *out += '<';
    *out += name;
    *out += "/>";
    return;
  }
  *out += '<';
  *out += name;
  *out += '>';
  AppendEscaped(out, text, false);
  *out += "</";
  *out += name;
  *out += '>';
}

}  // namespace

NSComparisonResult ReadingDataModel::compareBookRevision_with(const Ref<NSString>& a, const Ref<NSString>& b) {
  if (AllDigits(a) && AllDigits(b)) {
    // As numbers of any length: "9" before "10".
    auto strip = [](const std::u16string& s) {
      size_t i = s.find_first_not_of(u'0');
      return i == std::u16string::npos ? std::u16string() : s.substr(i);
    };
    std::u16string x = strip(a->utf16()), y = strip(b->utf16());
    if (x.size() != y.size()) return x.size() < y.size() ? NSOrderedAscending : NSOrderedDescending;
    int c = x.compare(y);
    return c == 0 ? NSOrderedSame : (c < 0 ? NSOrderedAscending : NSOrderedDescending);
  }
  const std::u16string& x = a ? a->utf16() : std::u16string();
  const std::u16string& y = b ? b->utf16() : std::u16string();
  int c = x.compare(y);
  return c == 0 ? NSOrderedSame : (c < 0 ? NSOrderedAscending : NSOrderedDescending);
}

Ref<NSString> ReadingDataModel::dataFilePath(bool forWriting) const {
  if (forWriting) return dataPath_;
  if (dataPath_ && NSFileManager::defaultManager()->fileExistsAtPath(dataPath_)) return dataPath_;
  return nullptr;
}

namespace {

// The file's bytes under the size cap; nil when it is not a readable file.
Ref<NSData> ReadFileUnderCap(const Ref<NSString>& path) {
  struct stat st{};
  if (::stat(path->fileSystemRepresentation(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kReadingDataMaxBytes) {
    return nullptr;
  }
  auto data = NSData::dataWithContentsOfFile(path);
  if (!data || data->length() > kReadingDataMaxBytes) return nullptr;
  return data;
}

}  // namespace

void ReadingDataModel::loadDocument() {
  document_ = nullptr;
  auto path = dataFilePath(false);
  if (!path) {
    firstOpen_ = true;
    return;
  }
  auto data = ReadFileUnderCap(path);
  if (!data) {
    fileUnreadable_ = true;
    return;
  }
  Ref<NSError> error;
  document_ = XMLDocument::alloc()->initWithData_error(data, &error);
  if (!document_ || !document_->rootElement()) {
    document_ = nullptr;
    fileUnreadable_ = true;
  }
}

void ReadingDataModel::loadDataWithoutDocument() { loadDataWithDocument_bookID_isSorvelBook(nullptr, nullptr, false); }

bool ReadingDataModel::takeUniqueId(const Ref<BaseDataModel>& record, std::unordered_set<std::u16string>* seen) {
  const auto& current = record->dataId();
  bool taken = !NonEmpty(current) || seen->count(current->utf16()) > 0;
  if (taken) record->setDataId(QVUtility::createUUIDString());
  seen->insert(record->dataId()->utf16());
  return taken;
}

void ReadingDataModel::loadDataWithDocument_bookID_isSorvelBook(const Ref<QVBookWrapper>& w, const Ref<NSString>& bookID,
                                                                bool isSorvelBook) {
  bookWrapper_ = w;
  isSorvelBook_ = isSorvelBook;
  canUpdateRefPos_ = w && w->supportChapterOffset();
  Ref<NSString> currentRevision = w ? w->getBookRevision() : nullptr;
  Ref<NSString> currentKernel = DocKernelAdapter::getKernelVersion();
  bookID_ = OrEmpty(bookID);
  bookRevision_ = OrEmpty(currentRevision);
  kernelVersion_ = OrEmpty(currentKernel);

  document_ = nullptr;
  auto path = dataFilePath(false);
  if (!path) {
    firstOpen_ = true;
    return;
  }
  auto data = ReadFileUnderCap(path);
  // Read as a stream: a large file never becomes a node tree.
  FileData file;
  if (!data || reading_file::ReadBytes(static_cast<const char*>(data->bytes()), data->length(),
                                       kReadingDataMaxRecords, &file) != reading_file::ReadStatus::Read) {
    fileUnreadable_ = true;
    return;
  }
  data = nullptr;
  auto version = Str(file, file.version);
  if (auto v = View(file, file.syncRevision)) syncRevision_ = Integer(*v);
  if (auto v = View(file, file.localModified)) modified_ = Integer(*v) != 0;
  if (auto v = View(file, file.readingProgress)) {
    readingProgress_ = static_cast<int32_t>(std::clamp<int64_t>(Integer(*v), INT32_MIN, INT32_MAX));
  }

  bool discard = false, delay = true, older = false;
  if (canUpdateRefPos_) {
    auto fileRevision = Str(file, file.bookRevision);
    NSComparisonResult order = fileRevision ? compareBookRevision_with(fileRevision, bookRevision_) : NSOrderedSame;
    older = order == NSOrderedAscending;
    auto fileKernel = Str(file, file.kernelVersion);
    bool sameKernel = fileKernel && fileKernel->isEqualToString(kernelVersion_);
    discard = order != NSOrderedSame || !sameKernel;
    delay = !older;
  }
  bool answer = version->isEqualToString("1.0"_ns) ? loadRecordsV1_0(file) : loadRecordsV1_1(file, discard, delay);
  if (older) applyRefContentUpdateWithBookWrapper(bookWrapper());
  if (w) w->releasePathches();
  if (answer) {
    modified_ = true;
  } else if (!version->isEqualToString("2.0"_ns) && (!digests_.empty() || !bookMarks_.empty())) {
    modified_ = true;
  }
}

Ref<NSDate> ReadingDataModel::dateFromText(const std::optional<std::string_view>& text) const {
  if (!text) return nullptr;
  Ref<NSDate> date;
  if (ParseDate(*text, dateZone_, &date)) return date;
  auto s = NSString::fromUTF8(*text);
  return dateFormatter_->dateFromString(s ? s : NSString::string());
}

std::string ReadingDataModel::writtenDate(const Ref<NSDate>& date) const {
  return date ? FormatDate(date, dateZone_) : std::string();
}

Ref<NSDate> ReadingDataModel::dateFromWrittenText(const std::string& text) const {
  return dateFromText(std::string_view(text));
}

bool ReadingDataModel::loadDataFromDocumentV1_0() {
  FileData file;
  if (!ReadDocument(document_, &file)) return true;
  return loadRecordsV1_0(file);
}

bool ReadingDataModel::loadDataFromDocumentV1_1DiscardRefPos_delayUpdateRefpos(bool discard, bool delay) {
  FileData file;
  if (!ReadDocument(document_, &file)) return false;
  return loadRecordsV1_1(file, discard, delay);
}

bool ReadingDataModel::loadRecordsV1_0(const FileData& file) {
  auto w = bookWrapper();
  std::unordered_set<std::u16string> seen;
  seen.reserve(file.records.size());
  bool renamed = false;
  auto common = [&](const Ref<BaseDataModel>& r, const Record& e) {
    auto idText = Str(file, e.id);
    if (!(idText && idText->isEqualToString("0"_ns))) r->setDataId(idText);
    if (takeUniqueId(r, &seen)) renamed = true;
    r->setAuthor(Str(file, e.author));
    r->setCreateTime(dateFromText(View(file, e.createTime)));
    r->setLastModifyTime(dateFromText(View(file, e.lastModeTime)));
  };
  for (const Record& e : file.records) {
    if (e.kind != reading_file::Kind::Bookmark) continue;
    auto bm = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(w, Str(file, e.content), PositionOf(e.refPos));
    common(bm, e);
    bm->refPos()->updateOffsetFromFlowPosIfEmpty();
    if (isSorvelBook_) bm->setContentUpdated(false);
    loadBookMark(bm);
  }
  sortBookMarkByIndex();
  for (auto kind : {reading_file::Kind::Digest, reading_file::Kind::Comment}) {
    const bool isComment = kind == reading_file::Kind::Comment;
    for (const Record& e : file.records) {
      if (e.kind != kind) continue;
      auto text = Str(file, e.content);
      auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
          w, PositionOf(e.start10), PositionOf(e.end10), isComment ? nullptr : text, isComment ? text : nullptr);
      common(d, e);
      d->start()->updateOffsetFromFlowPosIfEmpty();
      d->end()->updateOffsetFromFlowPosIfEmpty();
      if (isSorvelBook_) d->setContentUpdated(false);
      loadDigest(d);
    }
    sortDigestByIndex();
  }
  if (renamed) modified_ = true;
  return true;
}

bool ReadingDataModel::loadRecordsV1_1(const FileData& file, bool discard, bool delay) {
  auto w = bookWrapper();
  bool answer = false;
  if (file.hasReadingPosition) {
    const Position& position = file.readingPosition;
    curPos_ = PositionOf(position);
    if (position.chapterID.present && position.hasOffset) {
      curRefPos_ = RefContent::refContentWithBookWrapper_chapterOffset_flowPos(w, OffsetOf(file, position), curPos_);
    } else {
      curRefPos_ = RefContent::refContentWithBookWrapper_flowPos(w, curPos_);
    }
  }
  if (discard && !delay && curRefPos_ && curRefPos_->updateFlowPosFromOffset()) curPos_ = curRefPos_->flowPos();

  std::unordered_set<std::u16string> seen;
  seen.reserve(file.records.size());
  auto common = [&](const Ref<BaseDataModel>& r, const Record& e) {
    auto idText = Str(file, e.id);
    if (idText && idText->isEqualToString("0"_ns)) {
      answer = true;
    } else {
      r->setDataId(idText);
    }
    // An empty or repeated id would make the sync mix two records.
    if (takeUniqueId(r, &seen)) answer = true;
    r->setAuthor(Str(file, e.author));
    r->setTag(Str(file, e.tag));
    r->setCreateTime(dateFromText(View(file, e.createTime)));
    r->setLastModifyTime(dateFromText(View(file, e.lastModTime.present ? e.lastModTime : e.lastModeTime)));
  };

  for (const Record& e : file.records) {
    if (e.kind != reading_file::Kind::Bookmark) continue;
    auto bm = BookmarkModel::alloc()->initWithBookWrapper_chapterOffset_content_refPos(
        w, OffsetOf(file, e.refPos), Str(file, e.content), PositionOf(e.refPos));
    common(bm, e);
    if (!delay) bm->refPos()->updateOffsetFromFlowPosIfEmpty();
    if (discard) {
      if (!delay) bm->refPos()->updateFlowPosFromOffset();
      bm->setContentUpdated(false);
    }
    loadBookMark(bm);
  }
  sortBookMarkByIndex();

  for (const Record& e : file.records) {
    if (e.kind != reading_file::Kind::Comment) continue;
    auto d = DigestModel::alloc()
                 ->initWithBookWrapper_startPosition_startChapterOffset_endPosition_endChapterOffset_content_notes(
                     w, PositionOf(e.start), OffsetOf(file, e.start), PositionOf(e.end), OffsetOf(file, e.end),
                     Str(file, e.refText), Str(file, e.content));
    common(d, e);
    if (!delay) {
      d->start()->updateOffsetFromFlowPosIfEmpty();
      d->end()->updateOffsetFromFlowPosIfEmpty();
    }
    d->setLineColor(UIColor_QvExtend::qvColorWithRGBString(Str(file, e.color)));
    if (discard) {
      if (!delay) {
        d->start()->updateFlowPosFromOffset();
        d->end()->updateFlowPosFromOffset();
      }
      d->setContentUpdated(false);
    }
    loadDigest(d);
  }
  sortDigestByIndex();

  for (const auto& t : file.deletions) {
    auto id = Str(file, t.id);
    auto date = dateFromText(View(file, t.time));
    if (NonEmpty(id)) tombstones_.push_back({id, date ? date : NSDate::date()});
  }
  if (tombstones_.size() > kReadingDataMaxTombstones) {
    tombstones_.erase(tombstones_.begin(), tombstones_.end() - kReadingDataMaxTombstones);
  }
  return answer;
}

Ref<NSData> ReadingDataModel::documentData() {
  std::string out;
  out.reserve(512 + (bookMarks_.size() + digests_.size()) * 512);
  out += "<?xml version=\"1.0\"?>\n<ReadingData";
  AttrOut(&out, "Version", latestDataModelVersion());
  AttrOut(&out, "BookID", bookID_);
  AttrOut(&out, "BookRevision", bookRevision_);
  AttrOut(&out, "KernelVersion", kernelVersion_);
  IntOut(&out, "SyncRevision", syncRevision_);
  IntOut(&out, "LocalModified", modified_ ? 1 : 0);
  IntOut(&out, "ReadingProgress", readingProgress_);
  out += '>';

  auto w = bookWrapper();
  if (curRefPos_ && w) {
    curRefPos_->setFlowPos(curPos_);
  } else {
    curRefPos_ = RefContent::refContentWithBookWrapper_flowPos(w, curPos_);
  }
  PositionOut(&out, "ReadingPosition", curRefPos_);

  auto stamp = [&](const Ref<BaseDataModel>& r) {
    AttrOut(&out, "ID", r->dataId());
    AttrOut(&out, "CreateTime", r->createTime() ? FormatDate(r->createTime(), dateZone_) : std::string());
    AttrOut(&out, "LastModTime", r->lastModifyTime() ? FormatDate(r->lastModifyTime(), dateZone_) : std::string());
    AttrOut(&out, "Author", r->author());
    AttrOut(&out, "Tag", r->tag());
  };
  for (const auto& bm : bookMarks_) {
    out += "<Bookmark";
    stamp(bm);
    out += '>';
    TextElement(&out, "Content", bm->content());
    PositionOut(&out, "RefPos", bm->refPos());
    out += "</Bookmark>";
  }
  for (const auto& d : digests_) {
    out += "<Comment";
    stamp(d);
    AttrOut(&out, "Color", d->lineColor() ? UIColor_QvExtend::qvRGBString(d->lineColor()) : nullptr);
    out += "><RefContent><Range><SegmentReference>";
    PositionOut(&out, "Start", d->start());
    PositionOut(&out, "End", d->end());
    out += "</SegmentReference></Range>";
    TextElement(&out, "RefText", d->content());
    out += "</RefContent>";
    if (NonEmpty(d->notes())) TextElement(&out, "Content", d->notes());
    out += "</Comment>";
  }
  // Older readers skip these; the sync uses them to keep deletions.
  for (const auto& t : tombstones_) {
    out += "<Deleted";
    AttrOut(&out, "ID", t.dataId);
    AttrOut(&out, "Time", t.time ? FormatDate(t.time, dateZone_) : std::string());
    out += "/>";
  }
  out += "</ReadingData>\n";
  return NSData::dataWithBytes_length(out.data(), out.size());
}

bool ReadingDataModel::keepUnreadableFileAside() {
  auto fm = NSFileManager::defaultManager();
  if (!fileUnreadable_ || !dataPath_ || !fm->fileExistsAtPath(dataPath_)) return true;
  auto stamp = NSDateFormatter::new_();
  stamp->setDateFormat("yyyyMMdd'-'HHmmss"_ns);
  auto folder = dataPath_->stringByDeletingLastPathComponent();
  auto base = dataPath_->lastPathComponent()->stringByDeletingPathExtension();
  auto aside = folder->stringByAppendingPathComponent(
      NSString::stringWithFormat("%@.unreadable-%@.xml", base, stamp->stringFromDate(NSDate::date())));
  for (int n = 2; fm->fileExistsAtPath(aside); ++n) {
    aside = folder->stringByAppendingPathComponent(
        NSString::stringWithFormat("%@.unreadable-%@-%d.xml", base, stamp->stringFromDate(NSDate::date()), n));
  }
  if (fm->moveItemAtPath_toPath_error(dataPath_, aside, nullptr)) {
    keptUnreadablePath_ = aside;
    fileUnreadable_ = false;
    return true;
  }
  return false;
}

bool ReadingDataModel::saveDocument() {
  auto path = dataFilePath(true);
  if (!path || path->length() == 0) return false;
  auto data = documentData();
  if (!data) return false;
  QVUtility::createDirectoryForFile(path);
  // What could not be read is kept, never overwritten.
  if (!keepUnreadableFileAside()) return false;
  Ref<NSError> error;
  if (!data->writeToFile_options_error(path, NSDataWritingAtomic, &error)) return false;
  postNote(kNotifyReadingDataSave, self());
  return true;
}
