#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"

#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIDevice.h"

namespace {

Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(
      NSString::stringWithUTF8String(key), ""_ns, nullptr);
}

NSUInteger numberAt(const Ref<NSDictionary>& d, const id& key) {
  auto n = d ? as<NSNumber>(d->objectForKey(key)) : nullptr;
  return n ? n->unsignedIntegerValue() : 0;
}

template <class T>
Ref<T> objectAt(const Ref<NSDictionary>& d, const id& key) {
  return d ? as<T>(d->objectForKey(key)) : nullptr;
}

bool isEmpty(const Ref<NSString>& s) { return !s || s->length() == 0; }

void put(const Ref<NSMutableDictionary>& d, const id& value, const id& key) {
  if (!d) return;
  if (value) {
    d->setObject_forKey(value, key);
  } else {
    d->removeObjectForKey(key);
  }
}

// The digest's member of that name, when the stored object answers it.
Ref<NSString> digestText(const Ref<NSDictionary>& d, const char* name) {
  auto digest = NSDictionary_SNSExtend::digestModelObject(d);
  if (!digest || !digest->respondsToSelector(SEL(name))) return nullptr;
  return as<NSString>(digest->valueForKey(NSString::stringWithUTF8String(name)));
}

}  // namespace

namespace NSDictionary_SNSExtend {

SNSShareType shareType(const Ref<NSDictionary>& d) { return numberAt(d, kSNSShareKeyShareType); }
SNSType snsType(const Ref<NSDictionary>& d) { return numberAt(d, kSNSShareKeySNSType); }
Ref<NSString> textToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyTextToShare);
}
Ref<NSString> newTextToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyNewTextToShare);
}
Ref<NSString> descriptionToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyDescription);
}
Ref<NSString> imageUrlStringToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyImageUrl);
}
Ref<NSString> pageUrlToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyPageUrl);
}
Ref<NSString> bookIdToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyBookId);
}
Ref<NSString> bookAuthorToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyBookAuthor);
}
Ref<NSString> bookEditorToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyBookEditor);
}
Ref<NSString> bookTitleToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyBookTitle);
}
Ref<NSString> bookContentToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyBookContent);
}
Ref<UIImage> bookCoverToShare(const Ref<NSDictionary>& d) {
  return objectAt<UIImage>(d, kSNSShareKeyBookCover);
}
Ref<NSString> bookUrlStringToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyBookUrl);
}
Ref<UIImage> imageToShare(const Ref<NSDictionary>& d) {
  return objectAt<UIImage>(d, kSNSShareKeyImageToShare);
}
Ref<NSString> quotedTextBeginTag(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyQuotedBegin);
}
Ref<NSString> quotedTextEndTag(const Ref<NSDictionary>& d) {
  return objectAt<NSString>(d, kSNSShareKeyQuotedEnd);
}
Ref<NSDictionary> userInfoToShare(const Ref<NSDictionary>& d) {
  return objectAt<NSDictionary>(d, kSNSShareKeyUserInfo);
}
id digestModelObject(const Ref<NSDictionary>& d) {
  return d ? d->objectForKey(kSNSShareKeyDigestModel) : nullptr;
}
id shareModelObject(const Ref<NSDictionary>& d) {
  return d ? d->objectForKey(kSNSShareKeyShareModel) : nullptr;
}
Ref<NSString> digestContentToShare(const Ref<NSDictionary>& d) { return digestText(d, "content"); }
Ref<NSString> digestNotesToShare(const Ref<NSDictionary>& d) { return digestText(d, "notes"); }

Ref<NSString> getBookSharePrefixBySnsType_withTitle(const Ref<NSDictionary>&, SNSType type,
                                                    const Ref<NSString>& title) {
  auto format = localized(type == SNSTypeSinaWeibo ? "STRING_SHARE_BOOK_PREFIX_WEIBO"
                                                   : "STRING_WEIXIN_SHARE_LOCAL_BOOK");
  if (!format) return nullptr;
  return NSString::stringWithFormat(format, title ? title : NSString::string());
}

Ref<NSString> getBookSharePostfixBySnsType_withLongPostfix(const Ref<NSDictionary>&, SNSType type,
                                                           bool longPostfix) {
  bool pad = UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad;
  if (type == SNSTypeSinaWeibo) {
    if (!longPostfix) return localized("STRING_SHARE_BOOK_POSTFIX_WEIBO_SHORT");
    return localized(pad ? "STRING_SHARE_BOOK_POSTFIX_WEIBO_IPAD"
                         : "STRING_SHARE_BOOK_POSTFIX_WEIBO_IPHONE");
  }
  return localized(pad ? "STRING_SHARE_BOOK_POSTFIX_WEIXIN_IPAD"
                       : "STRING_SHARE_BOOK_POSTFIX_WEIXIN_IPHONE");
}

Ref<NSString> constructBookShareText(const Ref<NSDictionary>& d) {
  auto title = bookTitleToShare(d);
  if (!title) return nullptr;
  SNSType type = snsType(d);
  auto prefix = getBookSharePrefixBySnsType_withTitle(d, type, title);
  if (!prefix) return nullptr;
  auto description = descriptionToShare(d);
  Ref<NSString> body;
  bool longPostfix = true;
  // An empty description counts as none: it would leave a stray blank.
  if (isEmpty(description)) {
    body = prefix;
  } else if (shareType(d) == SNSShareTypeImageInBook) {
    // The caption first, the book line after it as a re-post.
    body = NSString::stringWithFormat("%@//%@", description, prefix);
  } else {
    body = NSString::stringWithFormat("%@ %@", prefix, description);
    longPostfix = false;
  }
  auto postfix = getBookSharePostfixBySnsType_withLongPostfix(d, type, longPostfix);
  return postfix ? body->stringByAppendingString(postfix) : body;
}

}  // namespace NSDictionary_SNSExtend

namespace NSMutableDictionary_SNSExtend {

void setShareType(const Ref<NSMutableDictionary>& d, SNSShareType type) {
  put(d, NSNumber::numberWithUnsignedInteger(type), kSNSShareKeyShareType);
}
void setSNSType(const Ref<NSMutableDictionary>& d, SNSType type) {
  put(d, NSNumber::numberWithUnsignedInteger(type), kSNSShareKeySNSType);
}
void setTextToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyTextToShare);
}
void setNewTextToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyNewTextToShare);
}
void setDescriptionToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyDescription);
}
void setImageUrlStringToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyImageUrl);
}
void setPageUrlStringToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyPageUrl);
}
void setBookIdToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyBookId);
}
void setBookAuthorToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyBookAuthor);
}
void setBookTitleToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyBookTitle);
}
void setBookContentToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyBookContent);
}
void setBookCoverToShare(const Ref<NSMutableDictionary>& d, const Ref<UIImage>& v) {
  put(d, v, kSNSShareKeyBookCover);
}
void setBookUrlStringToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyBookUrl);
}
void setImageToShare(const Ref<NSMutableDictionary>& d, const Ref<UIImage>& v) {
  put(d, v, kSNSShareKeyImageToShare);
}
void setDigestModelToShare(const Ref<NSMutableDictionary>& d, const id& digest) {
  put(d, digest, kSNSShareKeyDigestModel);
}
void setQuotedTextBeginTag(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyQuotedBegin);
}
void setQuotedTextEndTag(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v) {
  put(d, v, kSNSShareKeyQuotedEnd);
}
void setUserInfoToShare(const Ref<NSMutableDictionary>& d, const Ref<NSDictionary>& v) {
  put(d, v, kSNSShareKeyUserInfo);
}
void setShareModel(const Ref<NSMutableDictionary>& d, const id& model) {
  put(d, model, kSNSShareKeyShareModel);
}

void checkOrUpdateStringToShare(const Ref<NSMutableDictionary>& d) {
  if (!d) return;
  using namespace NSDictionary_SNSExtend;
  SNSShareType share = shareType(d);
  auto text = textToShare(d);
  if (!isEmpty(text) && share == SNSShareTypeImageInBook) {
    auto sentence = constructBookShareText(d);
    if (sentence && !text->isEqualToString(sentence))
      text = text->stringByAppendingFormat("//%@", sentence);
  }
  if (isEmpty(text) && share != SNSShareTypeDigest) text = constructBookShareText(d);
  if (text) {
    SNSType target = snsType(d);
    if (target == SNSTypeSinaWeibo || target == SNSTypeFacebook || target == SNSTypeTwitter ||
        target == SNSTypeSorvelFeed) {
      text = NSString_QvWeiboExtend::replaceSNSTopicString(text, target);
    }
  }
  setTextToShare(d, text);
}

}  // namespace NSMutableDictionary_SNSExtend
