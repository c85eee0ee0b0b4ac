#pragma once
// Pages laid out at their own size: the viewport a pre-paginated chapter
// names, how such a page is fitted onto the reader's page, and the small
// document that stands for a picture in the spine.
#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace QVEFixedLayout {

// Only the head is searched, and no further than this.
inline constexpr size_t kMaxViewportScan = 64u << 10;
// Viewport sides outside 1..this are refused.
inline constexpr double kMaxViewportSide = 16384;

// The width and height of the first <meta name="viewport"> in the document
// head ("width=600, height=837"); false when there is none or it names no
// usable size.
bool ReadViewport(std::string_view document, double* width, double* height);

// The width and height of an SVG root's width/height or viewBox, the same
// way; false when the drawing names none.
bool ReadSvgSize(std::string_view document, double* width, double* height);

// A viewport of w x h drawn on page: scaled to fit whole, centred.
struct Fit {
  double scale = 1;
  double dx = 0;
  double dy = 0;
};
Fit FitToPage(double w, double h, const QV_BOX& page);

// XHTML holding only the picture at path (an archive path), sized to the
// page by the chapter's fixed-page layout.
std::string PicturePage(const UnicodeString& path);

}  // namespace QVEFixedLayout
