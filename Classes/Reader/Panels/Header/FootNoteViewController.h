// The popup behind a footnote mark, a rich footnote page of the engine or a
// digest's note: the content drawn at most a fixed width wide, scrolled when
// too tall, web addresses in plain text underlined and tappable, a one-item
// copy menu on a long press, taps reported to the delegate. HTML text is
// shown as text in a web view that loads nothing but its own page.
// Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/EngineBridge/Header/QVTextRenderer.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/Web/Header/UIWebView.h"

class FootNoteViewController;
class QVELinkInfo;
class QVMenubar;

class FootNoteLinkInfo : public NSObject {
  NS_CLASS(FootNoteLinkInfo, NSObject)
 public:
  const Ref<NSString>& url() const { return url_; }
  void setUrl(const Ref<NSString>& u) { url_ = u ? NSString::stringWithString(u) : nullptr; }
  CGRect rect() const { return rect_; }
  void setRect(CGRect r) { rect_ = r; }

 private:
  Ref<NSString> url_;
  CGRect rect_ = CGRectZero;
};

class FootNoteViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void footNoteViewControllerDidClick(const Ref<FootNoteViewController>& popup) = 0;
  virtual void footNoteViewController_linkDidClickWithLinkInfo(const Ref<FootNoteViewController>& popup,
                                                               const Ref<QVELinkInfo>& link) = 0;
  virtual void footNoteViewController_linkDidClickWithUrl(const Ref<FootNoteViewController>& popup,
                                                          const Ref<NSString>& url) = 0;
  virtual void footNoteViewController_needToChangeFootNoteSize(const Ref<FootNoteViewController>& popup,
                                                               CGSize size) = 0;
};

// The web addresses of a drawn text, one entry per line segment, and the
// pixels of them turned blue. Characters are the renderer's boxes in
// points; the buffer is width x height BGRA words at the scale.
struct FootNoteTextLinks {
  std::vector<CGRect> underlines;
  Ref<NSMutableArray> links;  // FootNoteLinkInfo
};
FootNoteTextLinks FootNoteFindLinks(const Ref<NSString>& text, const Ref<NSArray>& characters, double pageWidth);
void FootNoteColorLinks(uint8_t* pixels, uint64_t width, uint64_t height, double scale, const Ref<NSArray>& links);

class FootNoteViewController : public QVViewController,
                               public QVTextRendererDelegate,
                               public UIWebViewDelegate,
                               public UIGestureRecognizerDelegate,
                               public UIScrollViewDelegate {
  NS_CLASS(FootNoteViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  ~FootNoteViewController() override;
  Ref<FootNoteViewController> init() { return initWithString_footNoteType(nullptr, -1); }
  Ref<FootNoteViewController> initWithString(const Ref<NSString>& text) { return initWithString_footNoteType(text, -1); }
  Ref<FootNoteViewController> initWithString_footNoteType(const Ref<NSString>& text, int32_t type);
  Ref<FootNoteViewController> initWithDigestModel(const Ref<DigestModel>& digest);
  Ref<FootNoteViewController> initWithFlexPage(const Ref<QVEFlexPageWrapper>& page);
  Ref<FootNoteViewController> initWithHtmlString(const Ref<NSString>& text);
  Ref<FootNoteViewController> initWithContentView(const Ref<UIView>& view);
  void loadView() override;
  void viewDidLoad() override;

  static double maxContenWidth();
  static double maxContentHeight();
  static double footNoteFontSize();
  static bool isNightTheme();
  bool supportsNightTheme() override { return true; }
  Ref<UIImageView> getImageByText_andWidth(const Ref<NSString>& text, double width);
  Ref<UIImageView> getImageByFlexPageAndWidth(double width);
  // The page shown for HTML text: the text escaped, its addresses linked.
  static Ref<NSString> footNoteToHtmlString(const Ref<NSString>& text);

  void textRenderer_didDrawText_charactersInfo_width_height(const Ref<QVTextRenderer>& renderer,
                                                            const uint8_t* pixels, const Ref<NSArray>& characters,
                                                            uint64_t width, uint64_t height) override;
  bool webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& webView,
                                                         const Ref<NSURLRequest>& request,
                                                         UIWebViewNavigationType type) override;
  void webViewDidFinishLoad(const Ref<UIWebView>& webView) override;
  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& recognizer,
                                            const Ref<UITouch>& touch) override;
  void scrollViewWillBeginDragging(const Ref<UIScrollView>& scrollView) override;

  void onTap(const Ref<UIGestureRecognizer>& recognizer);
  void onLongPress(const Ref<UIGestureRecognizer>& recognizer);
  void onLongPressAt(CGPoint point);
  void menuBarCopyClick(const id& sender);
  void addHighLightViewWithUrl(const Ref<NSString>& url);
  void addHighLightViewWithRects(const std::vector<CGRect>& rects);
  bool copyMenuShown() const;

  Weak<FootNoteViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<FootNoteViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<NSString>& footNoteString() const { return footNoteString_; }
  int32_t footNoteType() const { return footNoteType_; }
  const Ref<DigestModel>& digestModel() const { return digestModel_; }
  const Ref<QVEFlexPageWrapper>& flexPage() const { return flexPage_; }
  const Ref<UIView>& contentView() const { return contentView_; }
  const Ref<NSArray>& charactersInfo() const { return charactersInfo_; }
  const Ref<NSMutableArray>& linksInfo() const { return linksInfo_; }
  const Ref<NSMutableArray>& lines() const { return lines_; }
  const Ref<UIView>& hightLightView() const { return hightLightView_; }
  const Ref<UIScrollView>& scrollView() const { return scrollView_; }
  const Ref<UIView>& shownView() const { return shownView_; }
  const Ref<QVMenubar>& copyMenu() const { return copyMenu_; }

 private:
  Ref<FootNoteViewController> me() { return std::static_pointer_cast<FootNoteViewController>(self()); }
  void closeCopyMenu();
  Weak<FootNoteViewControllerDelegate> delegate_;
  Ref<NSString> footNoteString_;
  int32_t footNoteType_ = -1;
  Ref<DigestModel> digestModel_;
  Ref<QVEFlexPageWrapper> flexPage_;
  Ref<UIView> contentView_;
  Ref<NSArray> charactersInfo_;
  Ref<NSMutableArray> linksInfo_;
  Ref<NSMutableArray> lines_;
  Ref<UIView> hightLightView_;
  Ref<UIScrollView> scrollView_;
  Ref<UIView> shownView_;
  Ref<QVMenubar> copyMenu_;
  Ref<UIWebView> webView_;
  double drawScale_ = 1;
  double drawWidth_ = 0;
  bool ownPageLoading_ = false;
};
