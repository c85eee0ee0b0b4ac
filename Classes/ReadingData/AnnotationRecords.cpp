#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/ReadingData/Header/BookmarkModel.h"
#include "Classes/ReadingData/Header/DigestModel.h"

using namespace NSString_QvExtend;

namespace {

bool IsSpace(char16_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Already in normal form: nothing to trim at the ends and no line break
// inside (most texts read from a file); the clean-ups are costly.
bool AlreadyNormal(const Ref<NSString>& s) {
  const std::u16string& u = s->utf16();
  if (u.empty()) return true;
  if (IsSpace(u.front()) || IsSpace(u.back())) return false;
  for (char16_t c : u) {
    if (c == '\n' || c == '\r') return false;
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------ BaseDataModel

Ref<BaseDataModel> BaseDataModel::init() {
  auto now = NSDate::date();
  createTime_ = now;
  lastModifyTime_ = now;
  return self();
}

void BaseDataModel::startAsNewRecord() {
  dataId_ = QVUtility::createUUIDString();
  auto now = NSDate::date();
  lastModifyTime_ = now;
  createTime_ = now;
  author_ = nullptr;
}

// ------------------------------------------------------------ BookmarkModel

Ref<BookmarkModel> BookmarkModel::init() {
  return initWithBookWrapper_content_refPos(nullptr, nullptr, QVFlowPosition{});
}

Ref<BookmarkModel> BookmarkModel::initWithBookWrapper_content_refPos(const Ref<QVBookWrapper>& wrapper,
                                                                     const Ref<NSString>& content,
                                                                     const QVFlowPosition& pos) {
  BaseDataModel::init();
  wrapper_ = wrapper;
  refPos_ = RefContent::refContentWithBookWrapper_flowPos(wrapper, pos);
  setContent(content);
  startAsNewRecord();
  contentUpdated_ = true;
  return self();
}

Ref<BookmarkModel> BookmarkModel::initWithBookWrapper_chapterOffset_content_refPos(
    const Ref<QVBookWrapper>& wrapper, const Ref<QVChapterOffset>& offset, const Ref<NSString>& content,
    const QVFlowPosition& pos) {
  BaseDataModel::init();
  wrapper_ = wrapper;
  refPos_ = RefContent::refContentWithBookWrapper_chapterOffset_flowPos(wrapper, offset, pos);
  setContent(content);
  startAsNewRecord();
  contentUpdated_ = true;
  return self();
}

BookmarkModel::~BookmarkModel() { content_ = nullptr; }

void BookmarkModel::setContent(const Ref<NSString>& content) {
  if (!content) {
    content_ = nullptr;
  } else if (AlreadyNormal(content)) {
    content_ = content;
  } else {
    content_ = stringByMergingNewLines(stringByRemovingNewLines(stringByTrimmingWhitespaces(content)));
  }
  contentUpdated_ = true;
}

Ref<NSString> BookmarkModel::content() {
  if (contentUpdated_ || !wrapper_) return content_;
  QVFlowPosition start = refPos_ ? refPos_->flowPos() : QVFlowPosition{};
  // Far past any paragraph: the rest of the chapter, or for a plain-text
  // book (atoms only) the next characters.
  QVFlowPosition end{start.chapterIndex, 1000000, start.atomIndex + 3 * defaultLength()};
  auto text = stringByTrimmingWhitespaces(wrapper_->getTextFromPosition_toPosition(start, end));
  if (text && text->length() > 0) {
    setContent(NSString_QvWeiboExtend::weiboSubstringToLength(text, defaultLength()));
  } else {
    setContent(NSString::string());
  }
  return content_;
}

Ref<DigestModel> BookmarkModel::convertToDigestModel() {
  QVFlowPosition pos = refPos_ ? refPos_->flowPos() : QVFlowPosition{};
  auto offset = refPos_ ? refPos_->chapterOffset() : nullptr;
  auto digest = DigestModel::alloc()
                    ->initWithBookWrapper_startPosition_startChapterOffset_endPosition_endChapterOffset_content_notes(
                        wrapper_, pos, offset, pos, offset, content(), nullptr);
  digest->setCreateTime(createTime());
  return digest;
}

// -------------------------------------------------------------- DigestModel

namespace {
// The user's default highlight colour is looked up in this table.
const bool kDigestColorsInstalled = [] {
  UserSettings::setDigestLineColorForIndex([](int64_t index) { return DigestModel::digestLineColorForIndex(index); });
  return true;
}();
}  // namespace

Ref<NSArray> DigestModel::allDigestLineColors() {
  static const Ref<NSArray> colors = [] {
    const int rgb[4][3] = {{237, 108, 0}, {116, 184, 9}, {38, 128, 211}, {150, 65, 210}};
    std::vector<id> list;
    for (const auto& c : rgb) {
      list.push_back(UIColor::colorWithRed_green_blue_alpha(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1.0));
    }
    return NSArray::arrayWithVector(std::move(list));
  }();
  return colors;
}

int64_t DigestModel::digestColorIndexForColor(const Ref<UIColor>& color) {
  if (!color) return -1;
  auto colors = allDigestLineColors();
  for (NSUInteger i = 0; i < colors->count(); ++i) {
    if (colors->objectAtIndex(i)->isEqual(color)) return static_cast<int64_t>(i);
  }
  return -1;
}

Ref<UIColor> DigestModel::digestLineColorForIndex(int64_t index) {
  auto colors = allDigestLineColors();
  if (index < 0 || index >= static_cast<int64_t>(colors->count())) index = 0;
  return colors->objectAtIndexAs<UIColor>(static_cast<NSUInteger>(index));
}

void DigestModel::registerMethods(NSMethodTable& t) {
  t.add("content", &DigestModel::content);
  t.add("notes", &DigestModel::notes);
  t.add("setNotes:", &DigestModel::setNotes);
}

Ref<DigestModel> DigestModel::init() {
  return initWithBookWrapper_startPosition_endPosition_content_notes(nullptr, QVFlowPosition{}, QVFlowPosition{},
                                                                    nullptr, nullptr);
}

Ref<DigestModel> DigestModel::initWithBookWrapper_startPosition_endPosition_content_notes(
    const Ref<QVBookWrapper>& wrapper, const QVFlowPosition& start, const QVFlowPosition& end,
    const Ref<NSString>& content, const Ref<NSString>& notes) {
  BaseDataModel::init();
  wrapper_ = wrapper;
  start_ = RefContent::refContentWithBookWrapper_flowPos(wrapper, start);
  end_ = RefContent::refContentWithBookWrapper_flowPos(wrapper, end);
  setContent(content);
  setNotes(notes);
  startAsNewRecord();
  contentUpdated_ = true;
  return self();
}

Ref<DigestModel>
DigestModel::initWithBookWrapper_startPosition_startChapterOffset_endPosition_endChapterOffset_content_notes(
    const Ref<QVBookWrapper>& wrapper, const QVFlowPosition& start, const Ref<QVChapterOffset>& startOffset,
    const QVFlowPosition& end, const Ref<QVChapterOffset>& endOffset, const Ref<NSString>& content,
    const Ref<NSString>& notes) {
  BaseDataModel::init();
  wrapper_ = wrapper;
  start_ = RefContent::refContentWithBookWrapper_chapterOffset_flowPos(wrapper, startOffset, start);
  end_ = RefContent::refContentWithBookWrapper_chapterOffset_flowPos(wrapper, endOffset, end);
  setContent(content);
  setNotes(notes);
  startAsNewRecord();
  contentUpdated_ = true;
  return self();
}

DigestModel::~DigestModel() {
  content_ = nullptr;
  lineColor_ = nullptr;
}

void DigestModel::setContent(const Ref<NSString>& content) {
  if (!content) {
    content_ = nullptr;
  } else if (AlreadyNormal(content)) {
    content_ = content;
  } else {
    content_ = stringByMergingNewLines(stringByTrimmingWhitespaces(content));
  }
  contentUpdated_ = true;
}

void DigestModel::setNotes(const Ref<NSString>& v) { notes_ = v ? NSString::stringWithString(v) : nullptr; }

Ref<NSString> DigestModel::content() {
  if (!contentUpdated_ && wrapper_) setContent(wrapper_->getTextFromPosition_toPosition(startPos(), endPos()));
  return content_;
}

void DigestModel::setLineColor(const Ref<UIColor>& color) {
  lineColor_ = digestLineColorForIndex(digestColorIndexForColor(color));
}

QVFlowPosition DigestModel::startPos() const { return start_ ? start_->flowPos() : QVFlowPosition{}; }
QVFlowPosition DigestModel::endPos() const { return end_ ? end_->flowPos() : QVFlowPosition{}; }
