// Draws the app bundle's pictures into a folder: simple shapes at 1x, 2x
// and 3x ("name.png", "name@2x.png", "name@3x.png"), so no binary picture
// is kept in the source tree. Run by the build: bundle-pictures FOLDER.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

struct Picture {
  const char* name;
  CGSize size;  // points
  std::function<void(const CGContextRef&, CGSize)> draw;
};

Ref<UIColor> Rgb(int r, int g, int b, double a = 1) { return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, a); }

void FillRounded(const CGContextRef& c, CGRect r, CGFloat radius, const Ref<UIColor>& color) {
  CGContextSetFillColorWithColor(c, color->CGColor());
  CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(r, radius)->CGPath());
  CGContextFillPath(c);
}

void Thumb(const CGContextRef& c, CGSize s, const Ref<UIColor>& ring) {
  const CGRect disc = CGRectInset(CGRectMake(0, 0, s.width, s.height), 1.5, 1.5);
  CGContextSetShadowWithColor(c, CGSizeMake(0, 0.5), 1, Rgb(0, 0, 0, 0.3)->CGColor());
  CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
  CGContextFillEllipseInRect(c, disc);
  CGContextSetShadowWithColor(c, CGSizeMake(0, 0), 0, nullptr);
  CGContextSetStrokeColorWithColor(c, ring->CGColor());
  CGContextSetLineWidth(c, 1);
  CGContextStrokeEllipseInRect(c, CGRectInset(disc, 0.5, 0.5));
}

// A track 3 points thick across a 9 x 7 picture, so both the phone's caps
// (3, 2) and the tablet's (4, 3) leave a middle to stretch.
void Track(const CGContextRef& c, CGSize s, const Ref<UIColor>& color) {
  FillRounded(c, CGRectMake(0, (s.height - 3) / 2, s.width, 3), 1.5, color);
}

// A book cover of one format, left free in its middle for the title the
// library writes on it: a spine down the left and the format's name below.
void FormatCover(const CGContextRef& c, CGSize s, const Ref<UIColor>& color, const char* label) {
  CGContextSetFillColorWithColor(c, color->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
  CGContextSetFillColorWithColor(c, Rgb(0, 0, 0, 0.18)->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, s.width * 0.07, s.height));
  CGContextSetFillColorWithColor(c, Rgb(255, 255, 255, 0.35)->CGColor());
  CGContextFillRect(c, CGRectMake(s.width * 0.07, 0, 1, s.height));
  if (!*label) return;
  CGRect band = CGRectMake(s.width * 0.3, s.height * 0.8, s.width * 0.5, s.height * 0.11);
  FillRounded(c, band, band.size.height / 2, Rgb(255, 255, 255, 0.9));
  auto style = NSMutableParagraphStyle::alloc()->init();
  style->setAlignment(NSTextAlignmentCenter);
  auto font = UIFont::boldSystemFontOfSize(band.size.height * 0.62);
  auto attrs = NSDictionary::of({{NSFontAttributeName, font},
                                 {NSForegroundColorAttributeName, color},
                                 {NSParagraphStyleAttributeName, style}});
  CGRect line = CGRectMake(band.origin.x, band.origin.y + (band.size.height - font->lineHeight()) / 2,
                           band.size.width, font->lineHeight());
  NSString_NSStringDrawing::drawInRect_withAttributes(NSString::fromUTF8(label), line, attrs);
}

const std::vector<Picture>& Pictures() {
  static const std::vector<Picture> list = {
      {"v3_slider_thumbimage", CGSizeMake(22, 22),
       [](const CGContextRef& c, CGSize s) { Thumb(c, s, Rgb(204, 204, 204)); }},
      {"button_jindu_empty", CGSizeMake(22, 22),
       [](const CGContextRef& c, CGSize s) { Thumb(c, s, Rgb(114, 173, 216)); }},
      {"v3_slider_minimum_track_image", CGSizeMake(9, 7),
       [](const CGContextRef& c, CGSize s) { Track(c, s, Rgb(114, 173, 216)); }},
      {"v3_slider_maximum_track_image", CGSizeMake(9, 7),
       [](const CGContextRef& c, CGSize s) { Track(c, s, Rgb(204, 204, 204)); }},
      {"v3_format_txt_cover", CGSizeMake(84, 112),
       [](const CGContextRef& c, CGSize s) { FormatCover(c, s, Rgb(92, 140, 107), "TXT"); }},
      {"v3_format_pdf_cover", CGSizeMake(84, 112),
       [](const CGContextRef& c, CGSize s) { FormatCover(c, s, Rgb(178, 77, 69), "PDF"); }},
      {"v3_format_epub_cover", CGSizeMake(84, 112),
       [](const CGContextRef& c, CGSize s) { FormatCover(c, s, Rgb(69, 107, 158), "EPUB"); }},
      {"bookcover_default", CGSizeMake(84, 112),
       [](const CGContextRef& c, CGSize s) { FormatCover(c, s, Rgb(140, 140, 140), ""); }},
  };
  return list;
}

bool Write(const Picture& p, int scale, const std::string& folder) {
  UIGraphicsBeginImageContextWithOptions(p.size, false, scale);
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return false;
  p.draw(c, p.size);
  Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  auto png = UIImagePNGRepresentation(image);
  std::string path = folder + "/" + p.name + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + ".png";
  return png && png->writeToFile_atomically(NSString::fromUTF8(path), true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bundle-pictures FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (const auto& p : Pictures())
    for (int scale : {1, 2, 3})
      if (!Write(p, scale, folder)) {
        std::fprintf(stderr, "bundle-pictures: cannot write %s at %dx into %s\n", p.name, scale, folder.c_str());
        return 1;
      }
  return 0;
}
