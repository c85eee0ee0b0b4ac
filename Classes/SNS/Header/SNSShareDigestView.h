// The preview card at the top of the share compose screen: the quoted
// passage on a paper panel, or the book's cover with its title and author,
// or the picture being shared. The caller gives the frame, sets the
// payload, calls updateView and then gives the card maxHeight when it
// differs. Main thread.
#pragma once

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIView.h"

class SNSShareDigestView : public UIView {
  NS_CLASS(SNSShareDigestView, UIView)
 public:
  Ref<SNSShareDigestView> initWithFrame(CGRect frame);

  const Ref<NSDictionary>& dictShareInfo() const { return dictShareInfo_; }
  void setDictShareInfo(const Ref<NSDictionary>& v) { dictShareInfo_ = v; }
  // The height the card needs after its last update.
  double maxHeight() const { return maxHeight_; }

  // Rebuilds the card from the payload.
  void updateView();

  // A passage drawn in the card's text style within the size; nil when
  // nothing lays out.
  static Ref<UIImage> renderDigestContent_withFrameSize(const Ref<NSString>& text, CGSize size);

 private:
  void buildImageCard(double width, double height);
  void buildBookCard(double width, double height);
  void buildDigestCard(double width, double height);

  Ref<NSDictionary> dictShareInfo_;
  double maxHeight_ = 0;
};
