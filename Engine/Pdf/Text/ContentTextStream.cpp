#include "Engine/Pdf/Header/ContentTextStream.h"

#include "Engine/Pdf/Header/PDFTextDistiller.h"
#include "Engine/Pdf/Text/PDFDistillerPass.h"

void ContentTextStream::Append(const PDFTextPieceList& list,
                               const std::vector<ContentTextClipMark>& clips, uint32_t page,
                               uint32_t counter) {
  if (blocks_.size() >= kMaxContentTextBlocks) return;
  ContentTextBlock block;
  static_cast<PDFTextPieceList&>(block) = list;
  block.strokeRed = block.strokeGreen = block.strokeBlue = 0;
  block.clipMarks = clips;
  block.page = page;
  block.counter = counter;
  block.charIndex = 0;
  blocks_.push_back(std::move(block));
}

int32_t ContentTextStream::Collect(ISLContentPage* page) {
  Clear();
  if (page == nullptr) return 0;
  // The distiller only holds the pass's fonts here.
  PDFTextDistiller fonts(nullptr);
  PDFDistillerPass pass(&fonts, this);
  return pass.RunPage(page);
}
