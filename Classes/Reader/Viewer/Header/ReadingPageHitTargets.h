// What the reading view asks of the viewers placed over a page's elements
// when it looks for what lies under a finger or selects text in an image's
// captions. The viewers adopt these; video and audio viewers are asked only
// for their frames.
#pragma once

#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Platform/UIKit/Header/UIView.h"

class ReadingPageImageBrowser : public virtual NSProtocol {
 public:
  // In the browser's own coordinates.
  virtual CGRect getInteractiveRect() const = 0;
  virtual CGRect browserClipBox() = 0;
  // The image model's object type (gallery, image block, spread, image).
  virtual uint64_t imageModelObjType() = 0;
  // Page coordinates of the page that holds the browser.
  virtual Ref<QVEHitTestObjectInfo> hitTestWithPoint(CGPoint) { return nullptr; }
  virtual Ref<QVELinkInfo> hitTestLinkWithPoint(CGPoint) { return nullptr; }
  virtual Ref<QVETextContentData> getSelectRectArrWithPoint(CGPoint) { return nullptr; }
  virtual Ref<QVETextContentData> getSelectRectArrWithBeginPoint_andEndPoint(CGPoint, CGPoint) { return nullptr; }
};

class ReadingPageCodeBrowser : public virtual NSProtocol {
 public:
  // In the browser's own coordinates.
  virtual CGRect triggerRect() = 0;
  virtual void showMarker() = 0;
  virtual void hideMarker() = 0;
};
