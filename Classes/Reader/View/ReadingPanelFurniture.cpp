#include "Classes/Reader/View/Header/ReadingPanel.h"

// Header, footer, spine and ribbons: built with the page furniture.

void ReadingPanel::setMarked(bool m) { marked_ = m; }
void ReadingPanel::setShowBookmarkView(bool show) { showBookmarkView_ = show; }
void ReadingPanel::makeTextViews() {}
void ReadingPanel::adjustTitleLabelSize() {}
void ReadingPanel::upDatePanelIsLeft(bool) {}
void ReadingPanel::layoutMiddleView() {}
void ReadingPanel::layoutPageSpine() {}
void ReadingPanel::createMiddleView() {}
bool ReadingPanel::showBatteryAndData() const { return false; }
void ReadingPanel::updateBatteryLevel() {}
void ReadingPanel::updateBatteryView() {}
void ReadingPanel::updateDate() {}
void ReadingPanel::updateBatteryAndDateAlpha() {}
void ReadingPanel::startSyncAnimation() {}
void ReadingPanel::stopSyncAnimation() {}
void ReadingPanel::setParseProgress(const std::string& progress) { currentProgress_ = progress; }
void ReadingPanel::hideParseProgress() {}
