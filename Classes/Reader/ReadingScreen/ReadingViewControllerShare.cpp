// What the share screens ask of the reader: whether a book is open and is a
// store book, whether a digest has both ends, and storing a digest whose
// note was written while sharing.
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/SNS/Header/SNSShareViewManager.h"

namespace {

bool Set(const QVFlowPosition& p) { return p.chapterIndex > 0 || p.paraIndex > 0 || p.atomIndex > 0; }

}  // namespace

void ReadingViewController::installShareHooks(std::function<Ref<UIViewController>()> openReader) {
  auto reader = [openReader]() -> Ref<ReadingViewController> {
    return openReader ? std::dynamic_pointer_cast<ReadingViewController>(openReader()) : nullptr;
  };
  auto& hooks = SNSShareViewHooks::shared();
  hooks.isReading = [reader] { return reader() != nullptr; };
  hooks.readingIsSorvelBook = [reader] {
    auto r = reader();
    return r && r->isSorvelBook(nullptr);
  };
  hooks.digestHasRange = [](const id& item) {
    auto digest = as<DigestModel>(item);
    return digest && Set(digest->startPos()) && Set(digest->endPos());
  };
  hooks.saveDigestInReader = [](const Ref<UIViewController>& controller, const id& item) {
    auto r = std::dynamic_pointer_cast<ReadingViewController>(controller);
    auto digest = as<DigestModel>(item);
    if (!r || !digest || !r->readingDataModel()) return;
    r->readingDataModel()->updateDigest(digest);
    // A note is the user's own words: on disk at once.
    r->readingDataModel()->saveDocument();
  };
}
