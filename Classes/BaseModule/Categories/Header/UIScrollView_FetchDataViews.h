// A list's result view in place of its rows: a centred picture, a title and
// an explanation per fetch status, with slots for a pull-to-refresh header
// and a load-more footer. Main thread.
#pragma once

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScrollView.h"

namespace UIScrollView_FetchDataViews {

// 0 not loaded, 1 loaded with content, 2 empty, 3 failed, 4 network error,
// 5 a screen's own state.
enum : NSInteger {
  kFetchStatusNone = 0,
  kFetchStatusLoaded = 1,
  kFetchStatusEmpty = 2,
  kFetchStatusFailed = 3,
  kFetchStatusNetworkError = 4,
  kFetchStatusCustom = 5,
};

inline constexpr NSInteger kResultImageTag = 73001;
inline constexpr NSInteger kResultTitleTag = 73002;
inline constexpr NSInteger kResultInfoTag = 73003;

// The scroll view owns them; a new one replaces (and removes) the old.
void setRefreshHeader(const Ref<UIScrollView>& scroll, const Ref<UIView>& header);
Ref<UIView> refreshHeader(const Ref<UIScrollView>& scroll);
void setRefreshFooter(const Ref<UIScrollView>& scroll, const Ref<UIView>& footer);
Ref<UIView> refreshFooter(const Ref<UIScrollView>& scroll);
// The area kept free around the centred result view.
void setResultInsets(const Ref<UIScrollView>& scroll, UIEdgeInsets insets);
UIEdgeInsets resultInsets(const Ref<UIScrollView>& scroll);

// Status -> image or string.
void setDictImage(const Ref<UIScrollView>& scroll, const Ref<NSMutableDictionary>& map);
void setDictTitle(const Ref<UIScrollView>& scroll, const Ref<NSMutableDictionary>& map);
void setDictInfo(const Ref<UIScrollView>& scroll, const Ref<NSMutableDictionary>& map);
Ref<NSMutableDictionary> dictImage(const Ref<UIScrollView>& scroll);
Ref<NSMutableDictionary> dictTitle(const Ref<UIScrollView>& scroll);
Ref<NSMutableDictionary> dictInfo(const Ref<UIScrollView>& scroll);
// None (or an empty text) removes the entry.
void setResultImage_forStatus(const Ref<UIScrollView>& scroll, const Ref<UIImage>& image, NSInteger status);
void setResultTitle_forStatus(const Ref<UIScrollView>& scroll, const Ref<NSString>& title, NSInteger status);
void setResultInfo_forStatus(const Ref<UIScrollView>& scroll, const Ref<NSString>& info, NSInteger status);
// The empty, failed and network-error entries of the string table.
void setResultDefault(const Ref<UIScrollView>& scroll);

// 0 and 1 hide the result view; 2 to 5 show that status's entries (those of
// status 0 where one is missing); any other status changes nothing.
void setFetchStatus(const Ref<UIScrollView>& scroll, NSInteger status);
void setFetchResultImage(const Ref<UIScrollView>& scroll, const Ref<UIImage>& image);
void setFetchResultTitle(const Ref<UIScrollView>& scroll, const Ref<NSString>& title);
void setFetchResultInfo(const Ref<UIScrollView>& scroll, const Ref<NSString>& info);
// Showing leaves the parts without content hidden.
void setFetchResultViewHidden(const Ref<UIScrollView>& scroll, bool hidden);
void layoutFetchResultViews(const Ref<UIScrollView>& scroll);

}  // namespace UIScrollView_FetchDataViews
