// The share payload: one mutable dictionary with fixed keys that the share
// dispatcher fills for one share and hands, the same object, to the share
// screens, the target adapters and the long-image renderer. Readers sit on
// the dictionary, writers and the text clean-up on the mutable dictionary;
// neither keeps state of its own.
#pragma once

#include <memory>

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSString.h"

class UIImage;
// Stored by the screens that start a share; read here by name only, as
// their modules stand above this one.
class DigestModel;
class ShareModel;

// Share targets, one bit each, so that a set of them fits in one integer.
using SNSType = NSUInteger;
inline constexpr SNSType SNSTypeSinaWeibo = 1;
inline constexpr SNSType SNSTypeFacebook = 2;
inline constexpr SNSType SNSTypeTwitter = 4;
inline constexpr SNSType SNSTypeWeixinSession = 8;    // a WeChat chat (scene 0)
inline constexpr SNSType SNSTypeWeixinTimeline = 16;  // WeChat Moments (scene 1)
inline constexpr SNSType SNSTypeVelchatChart = 32;
inline constexpr SNSType SNSTypeVelchatWall = 64;
inline constexpr SNSType SNSTypeSorvelFeed = 128;
// An account kind only (binding), never a target.
inline constexpr SNSType SNSTypeEvernote = 256;

// What is shared.
using SNSShareType = NSUInteger;
inline constexpr SNSShareType SNSShareTypeNone = 0;
inline constexpr SNSShareType SNSShareTypeDigest = 1;
inline constexpr SNSShareType SNSShareTypeBook = 3;
inline constexpr SNSShareType SNSShareTypeImageInBook = 4;
inline constexpr SNSShareType SNSShareTypeReadingStat = 5;
inline constexpr SNSShareType SNSShareTypeActivity = 6;

// Keys of the payload.
inline constexpr NSConstantString kSNSShareKeyShareType{"share_type"};
inline constexpr NSConstantString kSNSShareKeySNSType{"sns_type"};
inline constexpr NSConstantString kSNSShareKeyTextToShare{"text_to_share"};
inline constexpr NSConstantString kSNSShareKeyNewTextToShare{"new_text_to_share"};
inline constexpr NSConstantString kSNSShareKeyDescription{"description"};
inline constexpr NSConstantString kSNSShareKeyImageUrl{"image_url"};
inline constexpr NSConstantString kSNSShareKeyPageUrl{"page_url"};
inline constexpr NSConstantString kSNSShareKeyBookId{"book_id"};
inline constexpr NSConstantString kSNSShareKeyBookAuthor{"book_author"};
inline constexpr NSConstantString kSNSShareKeyBookEditor{"book_editor"};
inline constexpr NSConstantString kSNSShareKeyBookTitle{"book_title"};
inline constexpr NSConstantString kSNSShareKeyBookContent{"book_content"};
inline constexpr NSConstantString kSNSShareKeyBookCover{"book_cover"};
inline constexpr NSConstantString kSNSShareKeyBookUrl{"book_url"};
inline constexpr NSConstantString kSNSShareKeyImageToShare{"image_to_share"};
inline constexpr NSConstantString kSNSShareKeyDigestModel{"digest_model"};
inline constexpr NSConstantString kSNSShareKeyQuotedBegin{"quoted_begin"};
inline constexpr NSConstantString kSNSShareKeyQuotedEnd{"quoted_end"};
inline constexpr NSConstantString kSNSShareKeyUserInfo{"user_info"};
inline constexpr NSConstantString kSNSShareKeyShareModel{"share_model"};

// Readers. A missing key, or a value of another kind, reads as nil (0 for
// the two numbers).
namespace NSDictionary_SNSExtend {

SNSShareType shareType(const Ref<NSDictionary>& d);
SNSType snsType(const Ref<NSDictionary>& d);
Ref<NSString> textToShare(const Ref<NSDictionary>& d);
Ref<NSString> newTextToShare(const Ref<NSDictionary>& d);
Ref<NSString> descriptionToShare(const Ref<NSDictionary>& d);
Ref<NSString> imageUrlStringToShare(const Ref<NSDictionary>& d);
Ref<NSString> pageUrlToShare(const Ref<NSDictionary>& d);
Ref<NSString> bookIdToShare(const Ref<NSDictionary>& d);
Ref<NSString> bookAuthorToShare(const Ref<NSDictionary>& d);
Ref<NSString> bookEditorToShare(const Ref<NSDictionary>& d);
Ref<NSString> bookTitleToShare(const Ref<NSDictionary>& d);
Ref<NSString> bookContentToShare(const Ref<NSDictionary>& d);
Ref<UIImage> bookCoverToShare(const Ref<NSDictionary>& d);
Ref<NSString> bookUrlStringToShare(const Ref<NSDictionary>& d);
Ref<UIImage> imageToShare(const Ref<NSDictionary>& d);
Ref<NSString> quotedTextBeginTag(const Ref<NSDictionary>& d);
Ref<NSString> quotedTextEndTag(const Ref<NSDictionary>& d);
// The sharing user's card.
Ref<NSDictionary> userInfoToShare(const Ref<NSDictionary>& d);

// The digest and the store's share command as stored; typed where the
// caller knows the class (a template, so that this module needs neither).
id digestModelObject(const Ref<NSDictionary>& d);
template <class T = DigestModel>
Ref<T> digestModelToShare(const Ref<NSDictionary>& d) {
  return std::dynamic_pointer_cast<T>(digestModelObject(d));
}
id shareModelObject(const Ref<NSDictionary>& d);
template <class T = ShareModel>
Ref<T> shareModel(const Ref<NSDictionary>& d) {
  return std::dynamic_pointer_cast<T>(shareModelObject(d));
}
// The digest's passage and note, read by name ("content", "notes"); nil
// without a digest.
Ref<NSString> digestContentToShare(const Ref<NSDictionary>& d);
Ref<NSString> digestNotesToShare(const Ref<NSDictionary>& d);

// "STRING_SHARE_BOOK_PREFIX_WEIBO" for the microblog, else
// "STRING_WEIXIN_SHARE_LOCAL_BOOK", filled with the title.
Ref<NSString> getBookSharePrefixBySnsType_withTitle(const Ref<NSDictionary>& d, SNSType type,
                                                    const Ref<NSString>& title);
// The microblog has a short and a long postfix (the long one per idiom);
// the other targets one per idiom.
Ref<NSString> getBookSharePostfixBySnsType_withLongPostfix(const Ref<NSDictionary>& d, SNSType type,
                                                           bool longPostfix);
// The book-share sentence: prefix, the description (before it with "//"
// for a page image, after it otherwise), then the postfix. nil without a
// title.
Ref<NSString> constructBookShareText(const Ref<NSDictionary>& d);

}  // namespace NSDictionary_SNSExtend

// Writers: a nil object removes its key.
namespace NSMutableDictionary_SNSExtend {

void setShareType(const Ref<NSMutableDictionary>& d, SNSShareType type);
void setSNSType(const Ref<NSMutableDictionary>& d, SNSType type);
void setTextToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setNewTextToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setDescriptionToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setImageUrlStringToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setPageUrlStringToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setBookIdToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setBookAuthorToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setBookTitleToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setBookContentToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setBookCoverToShare(const Ref<NSMutableDictionary>& d, const Ref<UIImage>& v);
void setBookUrlStringToShare(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setImageToShare(const Ref<NSMutableDictionary>& d, const Ref<UIImage>& v);
void setDigestModelToShare(const Ref<NSMutableDictionary>& d, const id& digest);
void setQuotedTextBeginTag(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setQuotedTextEndTag(const Ref<NSMutableDictionary>& d, const Ref<NSString>& v);
void setUserInfoToShare(const Ref<NSMutableDictionary>& d, const Ref<NSDictionary>& v);
void setShareModel(const Ref<NSMutableDictionary>& d, const id& model);

// Completes "text_to_share" for the chosen target in place: a page
// image's caption gets the book line as a re-post, an empty text (but a
// digest's) becomes the book-share sentence, and the topic markers take
// the form of the microblog, Facebook, Twitter and the own feed.
void checkOrUpdateStringToShare(const Ref<NSMutableDictionary>& d);

}  // namespace NSMutableDictionary_SNSExtend
