// The digest export documents for mail and the note service.
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIColor_QvExtend.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/SNS/Header/QVEvernoteHelper.h"

namespace {

Ref<NSString> Localized(const char* key) {
  auto text = NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key),
                                                                       NSString::string(), nullptr);
  return text ? text : NSString::string();
}

Ref<NSString> Html(const Ref<NSString>& s) {
  return s ? NSString_QvExtend::qvPlainText2HTML(s) : NSString::string();
}

// A one-"%@" format filled by plain replacement, so a stray directive in a
// translated text cannot read arguments that are not there.
Ref<NSString> Fill(const Ref<NSString>& format, const Ref<NSString>& value) {
  auto at = format->rangeOfString("%@"_ns);
  if (at.location == static_cast<NSUInteger>(NSNotFound)) return format;
  return format->stringByReplacingCharactersInRange_withString(at, value ? value : NSString::string());
}

bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

// The note-service export sits below this module and takes its note's
// subject and body from here; digests exist only where this module is
// loaded, so its loading installs them.
[[maybe_unused]] const bool kEvernoteTextsInstalled = [] {
  auto& texts = QVEvernoteHelperTexts::shared();
  texts.subject = [](const Ref<NSString>& title, const Ref<NSString>& author, const Ref<NSString>& editor) {
    return ReadingDataModel::digestExportMailSubjectWithTitle_author_editor(title, author, editor);
  };
  texts.body = [](const Ref<NSArray>& items, const Ref<NSString>& title, const Ref<NSString>& author) {
    return ReadingDataModel::digestExportEvernoteBody_title_author(items, title, author);
  };
  return true;
}();

const char kMailNote[] =
    "<div style=\"font-size:11pt; margin-top:0.5em;\"><span style=\"font-weight:bold;color:#a9a9a9;\">%@: </span>"
    "<span style=\"color:#555555;\">%@</span></div>";
const char kServiceNote[] =
    "<table style=\"font-size:11pt;margin-top:0.5em;\"><tr><td style=\"color:#a9a9a9;padding-right:0.5em;"
    "vertical-align:top;width:2px;\">%@</td><td style=\"padding-left:0.5em;width:10000px;vertical-align:top;"
    "color:#555555;border-left:1px solid #a9a9a9;\">%@</td></tr></table>";
const char kDigestBlock[] =
    "<div style=\"padding-top:1em; padding-bottom:1em; %@\"><div style=\"font-size:10pt; margin-bottom:1em;"
    "padding-left: 8px;border-left: 5px solid %@;color:#888888;\">%@</div><div style=\"font-size:12pt;\">"
    "<span>%@</span></div>%@</div>";
const char kSeparator[] = "border-bottom:1px dotted lightgray;";
const char kChapterTitle[] =
    "<div style=\"font-size:14pt; text-align:left; margin-top:0.5em; margin-bottom:0.3em;\"><span style=\""
    "font-weight:bold; color: #48b4c1\">%@</span></div>";
const char kMailPage[] =
    "<div style=\"width:90%%; max-width:600px; margin:0px auto; padding:5px; font-size:12pt;\"><h2 style=\""
    "font-size:18pt; text-align:right;\">%@</h2><h5 style=\"font-size:12pt; text-align:right; color:gray;\">%@"
    "</h5>%@<div style=\"margin-top:2em; margin-bottom:1em\"><hr style=\"height:2px; border:0; "
    "background-color:#ddd;\"/><span style=\"font-size:10pt; color:gray;\">%@</span></div></div>";
const char kServicePage[] =
    "<div style=\"margin:0px auto; padding:5px; font-size:12pt;\"><h2 style=\"font-size:18pt; text-align:right;"
    "\">%@</h2><h5 style=\"font-size:12pt; text-align:right; color:gray;\">%@</h5>%@<div style=\"margin-top:2em; "
    "margin-bottom:1em\"><hr style=\"height:2px; border:0; background-color:#ddd;\"/><span style=\"font-size:10pt; "
    "color:gray;\">%@</span></div></div>";

Ref<NSString> Body(const Ref<NSArray>& items, const Ref<NSString>& title, const Ref<NSString>& author,
                   const char* noteTemplate, const char* pageTemplate) {
  auto blocks = NSMutableString::string();
  const NSUInteger count = items ? items->count() : 0;
  for (NSUInteger i = 0; i < count; ++i) {
    id item = items->objectAtIndex(i);
    if (auto digest = as<DigestModel>(item)) {
      auto date = BookInfo::shortStringFromDate(digest->createTime());
      auto text = DocUtil::autoCHTString(digest->content());
      Ref<NSString> noteLine = NSString::string();
      if (NonEmpty(digest->notes())) {
        noteLine = NSString::stringWithFormat(noteTemplate, Html(Localized("STRING_READING_CATALOG_NOTE")),
                                              Html(digest->notes()));
      }
      bool nextIsDigest = i + 1 < count && as<DigestModel>(items->objectAtIndex(i + 1)) != nullptr;
      // A digest without colour is drawn in the first one.
      auto color = digest->lineColor() ? digest->lineColor() : DigestModel::digestLineColorForIndex(0);
      blocks->appendString(NSString::stringWithFormat(
          kDigestBlock, nextIsDigest ? NSString::stringWithUTF8String(kSeparator) : NSString::string(),
          UIColor_QvExtend::qvHTMLRGBString(color), Html(date), Html(text), noteLine));
    } else if (auto chapter = as<NSString>(item)) {
      blocks->appendString(NSString::stringWithFormat(kChapterTitle, Html(chapter)));
    }
  }
  return NSString::stringWithFormat(pageTemplate, Html(title), Html(author), blocks,
                                    Html(Localized("STRING_READING_EXPORT_DIGEST_SORVEL_NOTE")));
}

}  // namespace

Ref<NSString> ReadingDataModel::digestExportMailSubjectWithTitle_author_editor(const Ref<NSString>& title,
                                                                               const Ref<NSString>& author,
                                                                               const Ref<NSString>& editor) {
  auto subject = Fill(Localized("STRING_READING_EXPORT_DIGEST_BOOK_TITLE"), title ? title : NSString::string());
  if (NonEmpty(author)) {
    subject = subject->stringByAppendingString(Fill(Localized("STRING_READING_EXPORT_DIGEST_BOOK_AUTHOR"), author));
  } else if (NonEmpty(editor)) {
    subject = subject->stringByAppendingString(Fill(Localized("STRING_READING_EXPORT_DIGEST_BOOK_EDIOR"), editor));
  }
  return subject;
}

Ref<NSString> ReadingDataModel::digestExportMailBody_title_author(const Ref<NSArray>& items, const Ref<NSString>& title,
                                                                  const Ref<NSString>& author) {
  return Body(items, title, author, kMailNote, kMailPage);
}

Ref<NSString> ReadingDataModel::digestExportEvernoteBody_title_author(const Ref<NSArray>& items,
                                                                      const Ref<NSString>& title,
                                                                      const Ref<NSString>& author) {
  return Body(items, title, author, kServiceNote, kServicePage);
}
