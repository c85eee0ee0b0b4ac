// The table-of-contents page of the catalog panel: the base of the flat,
// text-book and multi-level views, its empty help, its selection and page
// numbers. Main thread.
#pragma once

#include <cstdint>

#include "Classes/Reader/Chapters/Header/ReadingChapterModel.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/UIKit/Header/UIView.h"

class ChapterBaseView;

// Chapter-type bits of a contents row.
enum : int64_t {
  kChapterTypeDisabled = 1,
  kChapterTypeNeedBuy = 2,
  kChapterTypeSelected = 8,
  kChapterTypeNotLocal = 16,
};

// The title colour of a contents row for its chapter-type bits.
Ref<UIColor> ChapterTitleColorForType(int64_t type);

class ChapterViewDelegate : public virtual NSProtocol {
 public:
  virtual void chapterView_didSelectChapterIndex(const Ref<ChapterBaseView>& view, int64_t chapter) = 0;
  virtual void chapterView_didAutoCreateCatalog(const Ref<ChapterBaseView>&, const id&) {}
  virtual void chapterView_didDeleteCatalogByIndex(const Ref<ChapterBaseView>&, int64_t) {}
};

class ChapterBaseView : public UIView {
  NS_CLASS(ChapterBaseView, UIView)
 public:
  // A TxtChapterView for books that build their own catalog, else a
  // FlatChapterView for flat contents, else a LevelChapterView. Defined
  // with the catalog panel, which links the three.
  static Ref<ChapterBaseView> chapterViewFrame_chapterModel_delegate(CGRect frame,
                                                                     const Ref<ReadingChapterModel>& model,
                                                                     const Weak<ChapterViewDelegate>& delegate);

  Ref<ChapterBaseView> initWithFrame_chapterModel_delegate(CGRect frame, const Ref<ReadingChapterModel>& model,
                                                           const Weak<ChapterViewDelegate>& delegate);
  ~ChapterBaseView() override;

  void resetPageNumber();
  void refreshUI();
  void stopScroll();
  void setSelectedChapterIndex(int64_t chapter);
  void onNotifyCatalogPageNumberChange(const Ref<NSNotification>& note);

  virtual void reloadData() {}
  virtual void refreshPageNumber() {}
  virtual void scrollToSelectIndexPath() {}
  virtual void checkExpandSelectedSection() {}
  virtual void updateSelectedStatus() {}
  // Whether the rows shown were read by the list's own first layout, with no
  // reload asked since: they are the model's as it stands.
  virtual bool rowsReadAtFirstLayout() const { return false; }
  virtual Ref<UIScrollView> scrollView() const { return nullptr; }
  virtual Ref<UIView> createEmptyHelpView();

  const Ref<ReadingChapterModel>& chapterModel() const { return chapterModel_; }
  void setChapterModel(const Ref<ReadingChapterModel>& m) { chapterModel_ = m; }
  Weak<ChapterViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<ChapterViewDelegate>& d) { delegate_ = d; }
  int64_t selectedChapterIndex() const { return selectedChapterIndex_; }
  const Ref<UIView>& emptyHelpView() const { return emptyHelpView_; }
  void setEmptyHelpView(const Ref<UIView>& v) { emptyHelpView_ = v; }

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<ReadingChapterModel> chapterModel_;
  Weak<ChapterViewDelegate> delegate_;
  int64_t selectedChapterIndex_ = NSNotFound;
  Ref<UIView> emptyHelpView_;
};
