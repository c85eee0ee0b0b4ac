// Texts that leave the app for the note service come from books and from
// the reader: book ids (a local one from the book file), titles, authors,
// quoted passages, notes and chapter titles, any of them any text. Split
// from the bytes, they go into the export's note: its ENML always parses
// as one en-note document whose text ends in the book's marker, the search
// for that marker finds it and finds no note of another id, and the title
// is one the note service takes, never cut inside a surrogate pair. The
// same texts as a share payload: completed for every target without a
// crash, cut to the microblog's and Twitter's lengths without splitting a
// pair, and a marked topic takes each target's form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/SNS/Header/EvernoteSDK.h"
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Classes/SNS/Header/QVEvernoteHelper.h"

namespace {

// Larger inputs add nothing but time.
constexpr size_t kMaxInput = 64 * 1024;

void check(bool ok) {
  if (!ok) std::abort();
}

// Pieces between 0xFF bytes, each read as UTF-16 units in pairs of bytes
// when it starts with 0xFE (so lone surrogates come in), else as UTF-8.
std::vector<Ref<NSString>> Pieces(const uint8_t* data, size_t size) {
  std::vector<Ref<NSString>> out;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0xFF) continue;
    const uint8_t* p = data + start;
    const size_t n = i - start;
    if (n > 0 && p[0] == 0xFE) {
      std::u16string u;
      for (size_t k = 1; k + 1 < n; k += 2) u += static_cast<char16_t>(p[k] | (p[k + 1] << 8));
      out.push_back(NSString::fromUTF16(u));
    } else {
      auto s = NSString::alloc()->initWithBytes_length_encoding(p, n, NSUTF8StringEncoding);
      out.push_back(s ? s : NSString::string());
    }
    start = i + 1;
  }
  return out;
}

bool HasLoneSurrogate(const std::u16string& u) {
  for (size_t i = 0; i < u.size(); ++i) {
    const bool high = u[i] >= 0xD800 && u[i] <= 0xDBFF, low = u[i] >= 0xDC00 && u[i] <= 0xDFFF;
    if (high && !(i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF)) return true;
    if (low && !(i > 0 && u[i - 1] >= 0xD800 && u[i - 1] <= 0xDBFF)) return true;
  }
  return false;
}

// The cut's own measure: an ASCII unit a half, any other character (a
// surrogate pair is one) a whole.
int64_t CharacterHalves(const std::u16string& u) {
  int64_t halves = 0;
  for (size_t i = 0; i < u.size(); ++i) {
    const bool pair = u[i] >= 0xD800 && u[i] <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF;
    halves += u[i] <= 128 ? 1 : 2;
    if (pair) ++i;
  }
  return halves;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  auto pieces = Pieces(data, size);
  auto piece = [&](size_t i) { return i < pieces.size() ? pieces[i] : NSString::string(); };
  auto helper = QVEvernoteHelper::alloc()->initWithBookId_title_author_andEditor(piece(0), piece(1), piece(2), piece(3));
  auto items = NSMutableArray::array();
  for (size_t i = 4; i < pieces.size(); i += 3) {
    if (pieces[i]->length() % 3 == 0) items->addObject(pieces[i]);  // a chapter title
    auto digest = DigestModel::new_();
    digest->setContent(piece(i + 1));
    digest->setNotes(piece(i + 2));
    items->addObject(digest);
  }
  helper->setDigests(items);

  auto enml = helper->enmlContent();
  auto text = EvernoteLocalService::textOfENML(enml);
  check(static_cast<bool>(text));
  check(EvernoteLocalService::noteTextMatches(text, QVEvernoteHelper::bookMarkerSearch(piece(0))));
  // Another id's search does not find this note (unless the reader's own
  // texts quote a marker).
  bool quotesMarker = false;
  for (size_t i = 1; i < pieces.size(); ++i)
    quotesMarker = quotesMarker || pieces[i]->lowercaseString()->rangeOfString("sorvelbookid"_ns).location != NSNotFound;
  auto other = piece(0)->stringByAppendingString("x"_ns);
  check(quotesMarker || !EvernoteLocalService::noteTextMatches(text, QVEvernoteHelper::bookMarkerSearch(other)));

  for (const auto& s : pieces) {
    for (NSUInteger limit : {NSUInteger{1}, NSUInteger{2}, NSUInteger{3}, NSUInteger{255}}) {
      auto title = QVEvernoteHelper::nomalizedString_maxLenght(s, limit);
      if (!title) continue;
      check(title->length() >= 1 && title->length() <= limit);
      for (char16_t c : title->utf16()) check(c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && c != 0x2028 && c != 0x2029);
      if (!HasLoneSurrogate(s->utf16())) check(!HasLoneSurrogate(title->utf16()));
    }
  }
  (void)helper->digestSubject();

  // The payload.
  namespace W = NSString_QvWeiboExtend;
  const uint8_t kind = size > 0 ? data[0] : 0;
  for (SNSType target : {SNSTypeSinaWeibo, SNSTypeFacebook, SNSTypeTwitter, SNSTypeWeixinSession, SNSTypeWeixinTimeline,
                         SNSTypeSorvelFeed}) {
    auto payload = NSMutableDictionary::dictionary();
    NSMutableDictionary_SNSExtend::setShareType(payload, kind % 7);
    NSMutableDictionary_SNSExtend::setSNSType(payload, target);
    NSMutableDictionary_SNSExtend::setTextToShare(payload, piece(4));
    NSMutableDictionary_SNSExtend::setBookTitleToShare(payload, piece(1));
    NSMutableDictionary_SNSExtend::setBookAuthorToShare(payload, piece(2));
    NSMutableDictionary_SNSExtend::setDescriptionToShare(payload, piece(5));
    NSMutableDictionary_SNSExtend::setBookIdToShare(payload, piece(0));
    NSMutableDictionary_SNSExtend::checkOrUpdateStringToShare(payload);
    auto text = NSDictionary_SNSExtend::textToShare(payload);
    (void)NSDictionary_SNSExtend::constructBookShareText(payload);
    if (!text) continue;
    const bool whole = !HasLoneSurrogate(text->utf16());
    auto weibo = W::weiboSubstringToLength(text, 140);
    check(weibo && weibo->length() <= text->length() && text->utf16().compare(0, weibo->length(), weibo->utf16()) == 0);
    check(CharacterHalves(weibo->utf16()) <= 2 * 140);
    auto tweet = W::twitterSubStringToLength(text, 140);
    check(tweet && tweet->length() <= 140);
    if (whole) check(!HasLoneSurrogate(weibo->utf16()) && !HasLoneSurrogate(tweet->utf16()));
  }
  // A topic of one word and no markers of its own takes each target's form.
  auto topic = piece(1);
  bool plain = topic->length() > 0;
  for (char16_t c : topic->utf16())
    plain = plain && c > u' ' && c != u'{' && c != u'[' && c != u']' && c != u'}' && c != u'#' && c != 0xA0 && c != 0x3000 &&
            !(c >= 0x2000 && c <= 0x200A) && c != 0x2028 && c != 0x2029 && c != 0x85 && c != 0x1680 && c != 0x202F &&
            c != 0x205F;
  if (plain) {
    auto marked = W::generateSNSTopicString(topic);
    check(W::replaceSNSTopicString(marked, SNSTypeSinaWeibo)->isEqualToString(
        NSString::stringWithFormat("#%@#", topic)));
    check(W::replaceSNSTopicString(marked, SNSTypeSorvelFeed)->length() == 0);
  }
  return 0;
}
