// Draws the app bundle's pictures into a folder: simple shapes at 1x, 2x
// and 3x ("name.png", "name@2x.png", "name@3x.png"), so no binary picture
// is kept in the source tree. Run by the build: bundle-pictures FOLDER.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/Graphics/Header/UIColor.h"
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

// A rounded panel with a hairline edge, for popovers and input fields.
void Panel(const CGContextRef& c, CGSize s, CGFloat radius, const Ref<UIColor>& fill, const Ref<UIColor>& edge) {
  const CGRect r = CGRectInset(CGRectMake(0, 0, s.width, s.height), 0.5, 0.5);
  FillRounded(c, r, radius, fill);
  CGContextSetStrokeColorWithColor(c, edge->CGColor());
  CGContextSetLineWidth(c, 1);
  CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(r, radius)->CGPath());
  CGContextStrokePath(c);
}

// A note marker: a speech bubble with three text lines.
void NoteMark(const CGContextRef& c, CGSize s) {
  FillRounded(c, CGRectMake(1, 1, s.width - 2, s.height - 5), 2.5, Rgb(237, 108, 0));
  CGContextSetFillColorWithColor(c, Rgb(237, 108, 0)->CGColor());
  CGContextMoveToPoint(c, 4, s.height - 4.5);
  CGContextAddLineToPoint(c, 4, s.height - 1);
  CGContextAddLineToPoint(c, 8, s.height - 4.5);
  CGContextFillPath(c);
  for (int i = 0; i < 3; ++i)
    FillRounded(c, CGRectMake(4, 3.5 + 2.5 * i, s.width - 8, 1), 0.5, UIColor::whiteColor());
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
      {"bg_option", CGSizeMake(24, 24),
       [](const CGContextRef& c, CGSize s) { Panel(c, s, 6, Rgb(235, 238, 240), Rgb(0, 0, 0, 0.15)); }},
      {"bg_option_night", CGSizeMake(24, 24),
       [](const CGContextRef& c, CGSize s) { Panel(c, s, 6, Rgb(38, 38, 38), Rgb(255, 255, 255, 0.12)); }},
      {"seg_bg", CGSizeMake(16, 30),
       [](const CGContextRef& c, CGSize s) { Panel(c, s, 4, Rgb(122, 103, 85, 0.05), Rgb(122, 105, 90, 0.4)); }},
      {"account_input", CGSizeMake(15, 15),
       [](const CGContextRef& c, CGSize s) { Panel(c, s, 4, Rgb(243, 245, 246), Rgb(0, 0, 0, 0.12)); }},
      // Digest underlines: a short dash that tiles into a line under (or
      // beside) the text.
      {"digest_line", CGSizeMake(4, 2),
       [](const CGContextRef& c, CGSize s) { FillRounded(c, CGRectMake(0, 0.5, 3, 1), 0.5, Rgb(237, 108, 0)); }},
      {"digest_line_v", CGSizeMake(2, 4),
       [](const CGContextRef& c, CGSize s) { FillRounded(c, CGRectMake(0.5, 0, 1, 3), 0.5, Rgb(237, 108, 0)); }},
      {"v3_yuedu_pizhu", CGSizeMake(16, 16), NoteMark},
      {"v3_yuedu_pizhushu", CGSizeMake(16, 16),
       [](const CGContextRef& c, CGSize s) {
         // The vertical text's marker is the same bubble turned a quarter.
         CGContextTranslateCTM(c, s.width, 0);
         CGContextRotateCTM(c, M_PI / 2);
         NoteMark(c, s);
       }},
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
