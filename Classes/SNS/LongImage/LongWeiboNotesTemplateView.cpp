#include "Classes/SNS/Header/LongWeiboNotesTemplateView.h"

#include <cmath>
#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/QVTextRenderer.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSCalendar.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UINib.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/URLImage/Header/URLImage.h"

namespace P = NSDictionary_SNSExtend;

namespace {

using NSDictionary_QvAnswer::textOf;

Ref<UIColor> Rgb(int r, int g, int b) { return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1); }

bool Empty(const Ref<NSString>& s) { return !s || s->length() == 0; }

double Whole(double v) { return std::trunc(v); }

// The card's frames: 330 points wide, a 10-point mat round the white card.
// Everything below the note moves down as the note and the passage grow:
// the passage block by the code, the book block and the footer by their
// flexible top margins inside the growing body and card.
constexpr double kWidth = 330;
constexpr double kMat = 10;
constexpr double kCard = kWidth - 2 * kMat;
constexpr double kInset = 15;
constexpr double kInner = kCard - 2 * kInset;

Ref<UILabel> Label(CGRect frame, double size, const Ref<UIColor>& colour) {
  auto l = UILabel::alloc()->initWithFrame(frame);
  l->setFont(UIFont::systemFontOfSize(size));
  l->setTextColor(colour);
  l->setBackgroundColor(UIColor::clearColor());
  return l;
}

Ref<NSArray> BuildTemplate(const Ref<NSCoder>& coder, const id&, const Ref<NSDictionary>&) {
  const double top = 70, noteH = 40, digestH = 100, bookH = 84, footerH = 36;
  const double bodyH = 1 + noteH + 12 + digestH + bookH + 10;
  const double cardH = top + bodyH + footerH;
  auto v = LongWeiboNotesTemplateView::alloc()->initWithFrame(CGRectMake(0, 0, kWidth, cardH + 2 * kMat));
  v->setBackgroundColor(Rgb(236, 232, 226));

  auto all = UIView::alloc()->initWithFrame(CGRectMake(kMat, kMat, kCard, cardH));
  all->setBackgroundColor(UIColor::whiteColor());
  v->addSubview(all);

  auto header = UIView::alloc()->initWithFrame(CGRectMake(0, 0, kCard, top));
  all->addSubview(header);
  auto avatar = UIImageView::alloc()->initWithFrame(CGRectMake(kInset, 15, 40, 40));
  avatar->setContentMode(UIViewContentModeScaleAspectFill);
  header->addSubview(avatar);
  // The name spans the row until adjustTitle fits it to its text; the action
  // line starts where the name ends.
  auto name = Label(CGRectMake(65, 16, kCard - 65, 20), 16, QVResourceObjects::shareObject()->generalColorA());
  name->setLineBreakMode(NSLineBreakByTruncatingTail);
  header->addSubview(name);
  auto action = Label(CGRectMake(kCard, 17, 170, 18), 13, QVResourceObjects::shareObject()->generalColorC());
  header->addSubview(action);
  auto time = Label(CGRectMake(65, 39, 150, 16), 12, QVResourceObjects::shareObject()->generalColorC());
  header->addSubview(time);

  auto body = UIView::alloc()->initWithFrame(CGRectMake(0, top, kCard, bodyH));
  body->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
  all->addSubview(body);
  auto line = UIImageView::alloc()->initWithFrame(CGRectMake(kInset, 0, kInner, 1));
  line->setBackgroundColor(Rgb(233, 233, 233));
  body->addSubview(line);
  auto note = UIImageView::alloc()->initWithFrame(CGRectMake(kInset, 1, kInner, noteH));
  body->addSubview(note);

  // The passage: a paper panel whose text area fills it, with 10 points
  // below; removing the text area leaves only that gap.
  auto digest = UIView::alloc()->initWithFrame(CGRectMake(kInset, 1 + noteH + 12, kInner, digestH));
  body->addSubview(digest);
  auto paper = UIView::alloc()->initWithFrame(CGRectMake(0, 0, kInner, digestH - 10));
  paper->setBackgroundColor(Rgb(247, 239, 230));
  paper->layer()->setCornerRadius(4);
  paper->setClipsToBounds(true);
  digest->addSubview(paper);
  auto textArea = UIView::alloc()->initWithFrame(paper->bounds());
  textArea->setBackgroundColor(UIColor::clearColor());
  paper->addSubview(textArea);
  auto quote = UIImageView::alloc()->initWithFrame(CGRectMake(14, 12, kInner - 28, digestH - 10 - 24));
  textArea->addSubview(quote);

  auto book = UIView::alloc()->initWithFrame(CGRectMake(kInset, bodyH - bookH - 10, kInner, bookH));
  book->setBackgroundColor(Rgb(246, 246, 246));
  book->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
  body->addSubview(book);
  auto cover = UIImageView::alloc()->initWithFrame(CGRectMake(10, 10, 48, 64));
  cover->setContentMode(UIViewContentModeScaleToFill);
  book->addSubview(cover);
  auto title = Label(CGRectMake(68, 12, kInner - 78, 20), 15, QVResourceObjects::shareObject()->generalColorA());
  book->addSubview(title);
  auto author = Label(CGRectMake(68, 36, kInner - 78, 16), 13, QVResourceObjects::shareObject()->generalColorC());
  author->setLineBreakMode(NSLineBreakByTruncatingTail);
  book->addSubview(author);

  auto footer = Label(CGRectMake(kInset, top + bodyH, kInner, footerH), 12, QVResourceObjects::shareObject()->generalColorC());
  footer->setTextAlignment(NSTextAlignmentCenter);
  footer->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
  all->addSubview(footer);

  v->setAllView(all);
  v->setViewTop(header);
  v->setImageAvator(avatar);
  v->setLabelName(name);
  v->setLabelAction(action);
  v->setLabelTime(time);
  v->setViewContent(body);
  v->setImageMiddleLine(line);
  v->setImageNoteRenderResult(note);
  v->setViewDigest(digest);
  v->setViewDigestContent(paper);
  v->setViewDigestRenderResult(textArea);
  v->setImageDigestRenderResult(quote);
  v->setViewBookSummary(book);
  v->setImageBookCover(cover);
  v->setLabelBookName(title);
  v->setLabelBookAuthor(author);
  v->setLabelFromSorvel(footer);
  return NSArray::of({UINibLoading::decodeView(v, coder)});
}

[[maybe_unused]] const bool kRegistered = (LongWeiboNotesTemplateView::registerInterfaceFile(), true);

Ref<NSString> Localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::fromUTF8(key), ""_ns, nullptr);
}

// The avatar when there is none: the bundle's picture, else a grey head.
Ref<UIImage> AvatarPlaceholder() {
  if (auto image = UIImage::imageNamed("v4_account_placeholder"_ns)) return image;
  static Ref<UIImage> drawn;
  if (!drawn) {
    const CGSize s = CGSizeMake(66, 66);
    UIGraphicsBeginImageContextWithOptions(s, false, 2);
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(c, 216 / 255.0, 217 / 255.0, 221 / 255.0, 1);
    CGContextFillEllipseInRect(c, CGRectMake(0, 0, s.width, s.height));
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillEllipseInRect(c, CGRectMake(s.width * 0.33, s.height * 0.2, s.width * 0.34, s.height * 0.34));
    CGContextFillEllipseInRect(c, CGRectMake(s.width * 0.2, s.height * 0.58, s.width * 0.6, s.height * 0.5));
    drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
  }
  return drawn;
}

// The image view's own copy of a text picture. The renderer draws each
// picture into a buffer of its own, so a new image over the same pixels
// is a full copy; encoding it as PNG and back would only cost time (a
// third of the whole card's).
Ref<UIImage> PictureCopy(const Ref<UIImage>& image) {
  if (!image || !image->CGImage()) return image;
  auto copy = CGImageCreateCopy(image->CGImage());
  return copy ? UIImage::imageWithCGImage_scale_orientation(copy, image->scale(), image->imageOrientation()) : image;
}

void SetSize(const Ref<UIView>& view, CGSize size) {
  CGRect f = view->frame();
  f.size = size;
  view->setFrame(f);
}

void Grow(const Ref<UIView>& view, double dy) {
  if (!view) return;
  CGRect f = view->frame();
  f.size.height += dy;
  view->setFrame(f);
}

void MoveDown(const Ref<UIView>& view, double dy) {
  if (!view) return;
  CGRect f = view->frame();
  f.origin.y += dy;
  view->setFrame(f);
}

}  // namespace

void LongWeiboNotesTemplateView::registerInterfaceFile() {
  static std::once_flag once;
  std::call_once(once, [] { UINibLoading::registerBuilder(kLongWeiboNotesTemplateViewFile, BuildTemplate); });
}

// ------------------------------------------------------------ the picture

void LongWeiboNotesTemplateView::imageWithContent_withShareInfo_withCompletion(const Ref<NSString>& content,
                                                                              const Ref<NSDictionary>& shareInfo,
                                                                              ImageCompletion completion) {
  registerInterfaceFile();
  auto objects = UINibLoading::loadNibNamed_owner_options(NSBundle::mainBundle(), kLongWeiboNotesTemplateViewFile,
                                                          nullptr, nullptr);
  auto view = objects && objects->count() ? as<LongWeiboNotesTemplateView>(objects->objectAtIndex(0)) : nullptr;
  if (!view) {
    if (completion) completion(nullptr);
    return;
  }
  view->setCommentText(content);
  view->setShareInfo(shareInfo);
  // The handler holds the view, the text and the payload until the shot.
  view->loadContent([view, content, shareInfo, completion] {
    auto image = UIView_QVExtend::qvScreenShotWithRect_offset_useDefaultScale(view, view->bounds(), CGPointZero, false);
    if (completion) completion(image);
  });
}

Ref<LongWeiboNotesTemplateView> LongWeiboNotesTemplateView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  initializeSubViews();
  return self();
}

void LongWeiboNotesTemplateView::awakeFromNib() {
  UIView::awakeFromNib();
  initializeSubViews();
}

void LongWeiboNotesTemplateView::initializeSubViews() {
  if (allView_) {
    allView_->layer()->setCornerRadius(8);
    allView_->setClipsToBounds(true);
  }
  if (imageAvator_) {
    const auto h = static_cast<long long>(imageAvator_->frame().size.height);
    imageAvator_->layer()->setCornerRadius(static_cast<double>(h / 2));
    imageAvator_->setClipsToBounds(true);
  }
  for (const auto& l : {labelName_, labelAction_, labelTime_, labelBookName_, labelBookAuthor_, labelFromSorvel_})
    UILabel_QVExtend::changeFontFzlth(l);
  if (labelBookName_) {
    labelBookName_->setNumberOfLines(0);
    labelBookName_->setBackgroundColor(UIColor::clearColor());
    labelBookName_->setTextAlignment(NSTextAlignmentLeft);
    labelBookName_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
    labelBookName_->setLineBreakMode(NSLineBreakByTruncatingTail);
  }
  if (labelFromSorvel_) labelFromSorvel_->setText(Localized("STRING_LONG_WEIBO_FOOTER"));
}

// ---------------------------------------------------------- payload values

NSUInteger LongWeiboNotesTemplateView::shareType() {
  auto info = shareInfo();
  return info ? P::shareType(info) : 1;
}
Ref<NSDictionary> LongWeiboNotesTemplateView::userInfo() {
  return P::userInfoToShare(shareInfo());
}
Ref<NSString> LongWeiboNotesTemplateView::textToShare() { return P::textToShare(shareInfo()); }
Ref<UIImage> LongWeiboNotesTemplateView::imageToShare() { return P::imageToShare(shareInfo()); }
Ref<NSString> LongWeiboNotesTemplateView::bookId() { return P::bookIdToShare(shareInfo()); }
Ref<NSString> LongWeiboNotesTemplateView::bookTitle() { return P::bookTitleToShare(shareInfo()); }
Ref<NSString> LongWeiboNotesTemplateView::bookAuthor() { return P::bookAuthorToShare(shareInfo()); }
Ref<NSString> LongWeiboNotesTemplateView::bookContent() { return P::bookContentToShare(shareInfo()); }
Ref<NSString> LongWeiboNotesTemplateView::description_() { return P::descriptionToShare(shareInfo()); }
id LongWeiboNotesTemplateView::digestToShare() { return P::digestModelObject(shareInfo()); }
Ref<UIImage> LongWeiboNotesTemplateView::bookCover() {
  auto info = shareInfo();
  if (!info) return nullptr;
  if (auto cover = P::bookCoverToShare(info)) return cover;
  return imageToShare();
}

Ref<NSString> LongWeiboNotesTemplateView::userName() {
  auto info = shareInfo();
  if (!info) return nullptr;
  if (auto name = textOf(info, "user_name")) return name;
  auto user = userInfo();
  if (user) {
    if (auto nick = textOf(user, "nick")) return nick;
    return textOf(user, "user_id");
  }
  auto hub = AccountManager::sharedManager();
  if (!hub || !hub->isLoggedIn()) return nullptr;
  auto account = hub->accountSetting();
  if (!account) return nullptr;
  if (auto nick = account->userNickname()) return nick;
  return account->userEmail();
}

// ------------------------------------------------------------ the content

void LongWeiboNotesTemplateView::parseContent_withNotes_withImage(Ref<NSString>* content, Ref<NSString>* notes,
                                                                 Ref<UIImage>* image) {
  Ref<NSString> c, n;
  Ref<UIImage> i;
  const NSUInteger type = shareType();
  auto digest = digestToShare();
  if (type == 4 || type == 5) {
    c = bookContent();
    n = commentText();
    i = imageToShare();
  } else if (type == 3) {
    n = bookContent();
    if (!n) n = description_();
    i = imageToShare();
  } else if (type == 1 && digest) {
    c = P::digestContentToShare(shareInfo());
    n = commentText();
    i = bookCover();
  } else {
    n = commentText();
  }
  if (content) *content = c;
  if (notes) *notes = n;
  if (image) *image = i;
}

Ref<NSString> LongWeiboNotesTemplateView::getActionByShareType() {
  switch (shareType()) {
    case 4: return Localized("STRING_WEIBO_SHARE_TITLE_SHARED_IMAGE");
    case 3: return Localized("STRING_WEIBO_SHARE_TITLE_SHARED_BOOK");
    case 1: {
      auto digest = digestToShare();
      if (!digest) return nullptr;
      return Localized(Empty(P::digestNotesToShare(shareInfo())) ? "STRING_WEIBO_SHARE_TITLE_CREATE_DIGEST"
                                                                : "STRING_WEIBO_SHARE_TITLE_CREATE_NOTE");
    }
    default: return nullptr;
  }
}

Ref<UIImage> LongWeiboNotesTemplateView::imageWithText_fontSize_textColor_margins_withMaxSize(
    const Ref<NSString>& text, double fontSize, const Ref<UIColor>& textColor, UIEdgeInsets margins, CGSize maxSize) {
  auto r = QVTextRenderer::new_();
  r->setFontFilenameLatin(app_fonts::FontManager::fontFilePathPalatino());
  r->setFontFilenameAsian(app_fonts::FontManager::fontFilePathFzlth());
  r->setFontSize(fontSize);
  r->setLineGap(1.5);
  r->setParaSpacing(0);
  r->setTabStop(0);
  r->setFirstLineIndent(0);
  r->setMaxLineCount(34);
  r->setTextColor(textColor);
  r->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 0, 0));
  r->setPageWidth(maxSize.width);
  r->setMaxPageHeight(maxSize.height);
  r->setMargins(margins);
  return r->drawText_fitToSize_scale(text, true, UIScreen::mainScreen()->scale());
}

Ref<NSString> LongWeiboNotesTemplateView::shortStringFromDate(const Ref<NSDate>& date) {
  static Ref<NSDateFormatter> formatter;
  if (!formatter) {
    formatter = NSDateFormatter::new_();
    formatter->setDateFormat("yyyy-MM-dd"_ns);
  }
  return date ? formatter->stringFromDate(date) : nullptr;
}

void LongWeiboNotesTemplateView::loadContent(std::function<void()> completion) {
  Ref<LongWeiboNotesTemplateView> me = self();
  downloadAvatarBeforeShareWithComplete([me, completion] { me->fillTemplate(completion); });
}

void LongWeiboNotesTemplateView::downloadAvatarBeforeShareWithComplete(std::function<void()> completion) {
  auto user = userInfo();
  auto icon = user ? textOf(user, "icon") : nullptr;
  auto url = Empty(icon) ? nullptr : NSURL::URLWithString(NSString_QvStoreExtend::qvVkAccountIconURLWithSpec(icon, 2));
  if (!url || !imageAvator_) {
    if (imageAvator_) imageAvator_->setImage(AvatarPlaceholder());
    if (completion) completion();
    return;
  }
  UIImageView_URLImage::setImageWithURL_placeholderImage_completed(
      imageAvator_, url, AvatarPlaceholder(),
      [completion](const Ref<UIImage>&, const Ref<NSError>&, bool, const Ref<NSURL>&) {
        if (completion) completion();
      });
}

void LongWeiboNotesTemplateView::fillTemplate(std::function<void()> completion) {
  Ref<NSString> content, note;
  Ref<UIImage> image;
  parseContent_withNotes_withImage(&content, &note, &image);
  auto name = userName();
  labelName_->setText(name ? name : Localized("STRING_SHARING_ANONYMOUS"));

  // D: how far everything below the note moves.
  double d = 0;
  if (Empty(note)) {
    imageNoteRenderResult_->setHidden(true);
    imageNoteRenderResult_->removeFromSuperview();
    d = -Whole(imageNoteRenderResult_->frame().size.height);
  } else {
    const CGRect f = imageNoteRenderResult_->frame();
    auto picture = imageWithText_fontSize_textColor_margins_withMaxSize(
        note, 20, QVResourceObjects::shareObject()->generalColorB(), UIEdgeInsetsMake(15, 0, 0, 0),
        CGSizeMake(f.size.width, 9999));
    // No picture for a text: a zero size, and what follows moves up.
    const CGSize size = picture ? picture->size() : CGSizeZero;
    if (size.height != f.size.height) {
      SetSize(imageNoteRenderResult_, size);
      d = Whole(size.height - Whole(f.size.height));
    }
    imageNoteRenderResult_->setImage(PictureCopy(picture));
  }

  labelAction_->setText(getActionByShareType());
  if (d != 0) MoveDown(viewDigest_, d);

  if (!Empty(content)) {
    const CGRect f = imageDigestRenderResult_->frame();
    auto picture = imageWithText_fontSize_textColor_margins_withMaxSize(content, 20, Rgb(141, 103, 82), UIEdgeInsetsZero,
                                                                       CGSizeMake(f.size.width, 9999));
    const CGSize size = picture ? picture->size() : CGSizeZero;
    if (size.height != f.size.height) {
      const double e = Whole(size.height - Whole(f.size.height));
      d += e;
      Grow(viewDigest_, e);
      Grow(viewDigestContent_, e);
      Grow(viewDigestRenderResult_, e);
      SetSize(imageDigestRenderResult_, size);
    }
    imageDigestRenderResult_->setImage(PictureCopy(picture));
  } else {
    const double full = viewDigestRenderResult_->frame().size.height;
    const double h = Whole(full);
    viewDigestRenderResult_->setHidden(true);
    viewDigestRenderResult_->removeFromSuperview();
    d -= h;
    Grow(viewDigest_, -h);
    Grow(viewDigestContent_, -full);
  }

  labelTime_->setText(shortStringFromDate(NSDate::date()));

  // The book block.
  auto id_ = bookId();
  auto hub = id_ ? AccountManager::sharedManager() : nullptr;
  auto library = hub ? hub->bookManager() : nullptr;
  auto record = library && id_ ? library->getBookInfoByBookID(id_) : nullptr;
  auto title = bookTitle();
  if (Empty(title) && record) title = record->title();
  auto author = bookAuthor();
  if (Empty(author) && record) author = record->author();
  labelBookName_->setText(title);
  labelBookAuthor_->setText(author);

  Ref<LongWeiboNotesTemplateView> me = self();
  auto finish = [me, d, completion] {
    me->finishTemplate(d);
    if (completion) completion();
  };
  if (image) {
    imageBookCover_->setImage(image);
  } else if (auto file = id_ ? UIImage::imageWithContentsOfFile(AccountManager::bookCoverFile(id_)) : nullptr) {
    imageBookCover_->setImage(file);
  }
  if (!imageBookCover_->image()) {
    auto address = record ? record->coverURL() : nullptr;
    auto sizeCode = QVLayoutBase::isPadIdiom() ? "m"_ns : "s"_ns;
    auto url = Empty(address) ? nullptr : NSURL::URLWithString(NSString_QvStoreExtend::qvStoreCoverURLWithSpec(address, sizeCode));
    auto placeholder = UIImage::imageNamed("bookcover_default"_ns);
    if (url) {
      // The shot waits for the store cover as for the avatar: a cover not
      // yet in memory would otherwise always show as the placeholder.
      UIImageView_URLImage::setImageWithURL_placeholderImage_completed(
          imageBookCover_, url, placeholder,
          [finish](const Ref<UIImage>&, const Ref<NSError>&, bool, const Ref<NSURL>&) { finish(); });
      return;
    }
    imageBookCover_->setImage(placeholder);
  }
  finish();
}

void LongWeiboNotesTemplateView::finishTemplate(double d) {
  adjustBookCoverScaledFrame(imageBookCover_->frame());
  if (d != 0) {
    Grow(self(), d);
    Grow(allView_, d);
  }
  adjustTitle();
  adjustBookInfo();
}

void LongWeiboNotesTemplateView::adjustBookCoverScaledFrame(CGRect frame) {
  auto image = imageBookCover_ ? imageBookCover_->image() : nullptr;
  if (!image) return;
  const CGSize is = image->size();
  if (is.width <= 0 || is.height <= 0) return;
  const double s = std::min(frame.size.width / is.width, frame.size.height / is.height);
  const double nh = std::round(s * is.height), nw = std::round(is.width * s);
  imageBookCover_->setFrame(
      CGRectMake(frame.origin.x, frame.origin.y + std::round((frame.size.height - nh) / 2), nw, nh));
  const double g = Whole(nw - frame.size.width);
  for (const auto& l : {labelBookName_, labelBookAuthor_}) {
    if (!l) continue;
    CGRect f = l->frame();
    f.origin.x += g;
    f.size.width -= g;
    l->setFrame(f);
  }
}

void LongWeiboNotesTemplateView::adjustTitle() {
  if (!labelName_) return;
  const double w1 = UILabel_QVExtend::getTextSize(labelName_, 1).width;
  CGRect f = labelName_->frame();
  const double d = Whole(w1 - f.size.width);
  if (d == 0) return;
  f.size.width = w1;
  labelName_->setFrame(f);
  if (labelAction_) {
    CGRect a = labelAction_->frame();
    a.origin.x += d + 4;
    labelAction_->setFrame(a);
  }
}

void LongWeiboNotesTemplateView::adjustBookInfo() {
  if (!labelBookName_) return;
  const double h2 = UILabel_QVExtend::getTextSize(labelBookName_, 2).height;
  CGRect f = labelBookName_->frame();
  if (Whole(h2 - f.size.height) == 0) return;
  f.size.height = h2;
  labelBookName_->setFrame(f);
  if (labelBookAuthor_) {
    CGRect a = labelBookAuthor_->frame();
    a.origin.y = CGRectGetMaxY(f) + 4;
    labelBookAuthor_->setFrame(a);
  }
}
