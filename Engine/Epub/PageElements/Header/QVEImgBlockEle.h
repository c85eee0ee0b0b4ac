#pragma once
// Image blocks: one picture with up to two titles kept together as a unit
// the reader can open on its own. Multi-callout blocks add the callouts the
// reader pops up; frame sequences add the image notes shown one by one.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/Header/QVEPageIterators.h"
#include "Engine/Epub/PageElements/Header/QVEPageContent.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

class QVEBlockEle;
struct QVE_CALLOUT_INFO;

// Block types.
enum : int32_t {
  QVE_IMGBLOCK_STATIC = 1,
  QVE_IMGBLOCK_SINGLE = 2,
  QVE_IMGBLOCK_MULTIFRAME = 3,
  QVE_IMGBLOCK_CROSSPAGE = 4,
  QVE_IMGBLOCK_MULTICALLOUT = 5,
  QVE_IMGBLOCK_FULLSCREEN = 6,
};

class QVEImgBlockEle : public QVEPageXElement {
 public:
  QVEImgBlockEle(int32_t blockType, const QVEHTMLStructureDoc* document,
                 QVEResourceOpenFunction opener, QVEImageSizeFunction imageSize,
                 IQVFontEngineLite* fontEngine, uint64_t writingMode);
  ~QVEImgBlockEle() override;

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;
  void OffsetContent(double dx, double dy) override;
  bool IsEmpty() const override;
  void ClearLayout() override;
  QVEPageContent* GetContent() override;
  void CollectElements(std::vector<QVEPageElement*>* out) override;
  int32_t BeginChildren() override;
  void OnSubtreeChanged() override;

  int32_t GetBlockType() const override { return blockType_; }
  QV_BOX GetBaseImageBox() const override;

  int32_t GetArrangement() const { return arrangement_; }
  void SetArrangement(int32_t arrangement);
  // Null when the group already exists.
  QVEBlockEle* CreateImageGroup(int32_t nodeCode);
  QVEBlockEle* CreateFirstTitleGroup(int32_t nodeCode);
  QVEBlockEle* CreateSecondTitleGroup(int32_t nodeCode);
  QVEBlockEle* GetImageGroup() const { return image_; }
  QVEBlockEle* GetFirstTitleGroup() const { return firstTitle_; }
  QVEBlockEle* GetSecondTitleGroup() const { return secondTitle_; }
  // The groups in reading order (the arrangement's), for queries.
  const std::vector<QVEPageElement*>& GetGroups();

  // Over the image group; null without one.
  IQVEImageIterator* CreateImageIterator() const;
  void DestroyImageIterator(IQVEImageIterator* iterator) const;

 private:
  QVEBlockEle* NewGroup(int32_t nodeCode);
  void CollectGroups();

  int32_t blockType_;
  int32_t arrangement_ = -1;
  QVEBlockEle* image_ = nullptr;
  QVEBlockEle* firstTitle_ = nullptr;
  QVEBlockEle* secondTitle_ = nullptr;
  std::vector<QVEPageElement*> groups_;
  std::unique_ptr<QVEPageContent> content_;
};

// A callout as the layout records it; a missing title or caption is the
// structure's node head.
struct QVECalloutRecord {
  QV_FLOWPOSITION position;
  const QVEHTMLStructureNode* title = nullptr;
  const QVEHTMLStructureNode* caption = nullptr;
};

class QVEMultiCalloutEle : public QVEImgBlockEle {
 public:
  QVEMultiCalloutEle(const QVEHTMLStructureDoc* document, QVEResourceOpenFunction opener,
                     QVEImageSizeFunction imageSize, IQVFontEngineLite* fontEngine,
                     uint64_t writingMode);

  void AddCallout(const QV_FLOWPOSITION& position, const QVEHTMLStructureNode* title,
                  const QVEHTMLStructureNode* caption);
  uint32_t GetCalloutCount() const { return static_cast<uint32_t>(callouts_.size()); }
  const std::vector<QVECalloutRecord>& GetCallouts() const { return callouts_; }
  // 6 null record; 5 index out of range; 4 no structure; 1 no callout entry.
  // The record starts at scale 1.0 and zeros whatever the answer.
  int32_t GetCalloutInfo(int32_t index, QVE_CALLOUT_INFO* info) const;
  // The caller's page, or null; nothing happens for a null out pointer.
  void GetCalloutTitle(int32_t index, QVEFlexPage** page) const;
  void GetCalloutCaption(int32_t index, QVEFlexPage** page) const;
  QVEFlexPage* CreateNodePage(const QVEHTMLStructureNode* node) const;
  static void ReleaseCalloutPage(QVEFlexPage* page);

  const QV_BOX& GetNavigationRect() const { return navigation_; }
  void SetNavigationRect(const QV_BOX& box) { navigation_ = box; }

 private:
  std::vector<QVECalloutRecord> callouts_;
  QV_BOX navigation_;
};

// The picture of a full-screen interactive image block; its image notes
// are the frames.
class QVEIFSImageBlockEle : public QVEImgBlockEle {
 public:
  QVEIFSImageBlockEle(const QVEHTMLStructureDoc* document, QVEResourceOpenFunction opener,
                      QVEImageSizeFunction imageSize, IQVFontEngineLite* fontEngine,
                      uint64_t writingMode);

  // Element start nodes only; anything else is ignored.
  void AddFrame(const QVEHTMLStructureNode* node);
  uint32_t GetFrameCount() const { return static_cast<uint32_t>(frames_.size()); }
  const std::vector<const QVEHTMLStructureNode*>& GetFrames() const { return frames_; }
  // Pixels of a frame placed "sorvel-image-relative"; (0, 0) otherwise.
  void GetFrameSize(int32_t index, double* width, double* height) const;
  // The frame as the caller's page: 0 made, 4 none for the index or no
  // structure; out untouched when it is null.
  int32_t GetFrame(int32_t index, QVEFlexPage** page) const;

 private:
  std::vector<const QVEHTMLStructureNode*> frames_;
};

// The page of one node, from its position to the next node's.
QVEFlexPage* QVEMakeNodeFlexPage(const QVEPageXElement& owner, const QVEHTMLStructureNode* node);

// A multi-callout block as the reader sees it.
class IQVEMultiCallout {
 public:
  virtual ~IQVEMultiCallout() = default;
  virtual QV_FLOWPOSITION GetBeginPosition() = 0;
  virtual QV_FLOWPOSITION GetEndPosition() = 0;
  virtual int32_t GetBaseImageInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual void FreeBaseImageInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual IQVEImageIterator* CreateImageIterator() = 0;
  virtual void DestroyImageIterator(IQVEImageIterator* iterator) = 0;
  virtual uint32_t GetCalloutCount() = 0;
  virtual QV_BOX GetNavigationRect() = 0;
  virtual int32_t GetCalloutBasicInfo(int32_t index, QVE_CALLOUT_INFO* info) = 0;
  virtual void GetCalloutTitle(int32_t index, QVEFlexPage** page) = 0;
  virtual void GetCalloutCaption(int32_t index, QVEFlexPage** page) = 0;
  virtual void ReleaseCalloutBlock(QVEFlexPage* page) = 0;
};

// Never owns the element, which must outlive it.
class QVEMultiCalloutEleImpl : public IQVEMultiCallout {
 public:
  explicit QVEMultiCalloutEleImpl(QVEMultiCalloutEle* element) : element_(element) {}

  QV_FLOWPOSITION GetBeginPosition() override;
  QV_FLOWPOSITION GetEndPosition() override;
  int32_t GetBaseImageInfo(QVE_HITTEST_OBJECT_INFO* info) override;
  void FreeBaseImageInfo(QVE_HITTEST_OBJECT_INFO* info) override;
  IQVEImageIterator* CreateImageIterator() override;
  void DestroyImageIterator(IQVEImageIterator* iterator) override;
  uint32_t GetCalloutCount() override;
  QV_BOX GetNavigationRect() override;
  int32_t GetCalloutBasicInfo(int32_t index, QVE_CALLOUT_INFO* info) override;
  void GetCalloutTitle(int32_t index, QVEFlexPage** page) override;
  void GetCalloutCaption(int32_t index, QVEFlexPage** page) override;
  void ReleaseCalloutBlock(QVEFlexPage* page) override;

 private:
  QVEMultiCalloutEle* element_;
};
