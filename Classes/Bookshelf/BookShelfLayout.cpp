#include "Classes/Bookshelf/Header/BookShelfLayout.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"

Ref<BookShelfLayout> BookShelfLayout::init() {
  UICollectionViewFlowLayout::init();
  return self();
}

void BookShelfLayout::prepareLayout() {
  UICollectionViewFlowLayout::prepareLayout();
  auto settings = AccountManager::sharedManager()->userSetting();
  const bool progress = settings && settings->showReadingProgress();
  const float cw = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(84, 90, 96, 135);
  const float ch = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(112, 120, 128, 180);
  const float tb = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(30, 36, 46);
  const CGSize item = CGSizeMake(cw + 8, ch + 8 + 4 + (progress ? 1.5f : 1.0f) * tb);
  setItemSize(item);
  auto cv = collectionView();
  const float W = cv ? static_cast<float>(cv->frame().size.width) : 0;
  const float w = static_cast<float>(item.width);
  float n = std::floor(W / w);
  float s = std::floor((W - w * n) / (n + 1)) - 1;
  const float m = QVLayoutBase::getValuebyIPhone_iPad(7, 15);
  if (s < m && n > 1) s = std::floor((W - w * (n - 1)) / n) - 1;
  if (s < 0) s = 0;
  UIEdgeInsets b{};
  if (auto d = delegate_.lock()) b = d->baseEdgeIntsets();
  setSectionInset(UIEdgeInsetsMake(s + b.top + 2, s + b.left, s + b.bottom, s + b.right));
  setMinimumLineSpacing(QVLayoutBase::getValuebyIPhone_iPad(4, 10));
}

Ref<NSArray> BookShelfLayout::layoutAttributesForElementsInRect(CGRect rect) {
  auto all = UICollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
  if (!selectedItemIndexPath_ || !all) return all;
  for (const id& item : *all) {
    auto a = as<UICollectionViewLayoutAttributes>(item);
    if (a && a->indexPath() && a->indexPath()->isEqual(selectedItemIndexPath_)) a->setAlpha(0.3);
  }
  return all;
}

void BookShelfLayout::setSelectedItemIndexPath(const Ref<NSIndexPath>& p) {
  selectedItemIndexPath_ = p;
  invalidateLayout();
}
