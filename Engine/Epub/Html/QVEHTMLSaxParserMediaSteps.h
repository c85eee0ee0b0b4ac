#pragma once
// The element's font size for the media, 3D-model and form-input handlers,
// as the image handler takes it.
#include "Engine/Epub/Html/Header/QVEHTMLElementStyle.h"
#include "Engine/Epub/Html/QVEHTMLSaxParserLengths.h"

namespace qve_media {

// The element's font size in px from absolute units, else 0.
inline double MediaFontSizePx(const QVEHTMLElementStyle* e) {
  double px = 0;
  return e && qve_sax::AbsoluteToPx(e->font.fontSize, &px) ? px : 0;
}

}  // namespace qve_media
