// Draws the app bundle's pictures into a folder: simple shapes at 1x, 2x
// and 3x ("name.png", "name@2x.png", "name@3x.png"), so no binary picture
// is kept in the source tree. Run by the build: bundle-pictures FOLDER.
#include <algorithm>
#include <cmath>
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
  std::string name;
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

// A textured paper: a ground colour with soft speckles and fibres from a
// fixed seed, so every build draws the same picture.
void Paper(const CGContextRef& c, CGSize s, const Ref<UIColor>& ground, int r, int g, int b, unsigned seed,
           int fibres, int density = 1) {
  CGContextSetFillColorWithColor(c, ground->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
  unsigned x = seed;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return (x >> 8) & 0xffff;
  };
  const int specks = static_cast<int>(s.width * s.height / 12 / density);
  for (int i = 0; i < specks; ++i) {
    const CGFloat px = next() % 1000 * s.width / 1000, py = next() % 1000 * s.height / 1000;
    const double alpha = 0.04 + (next() % 100) / 1000.0;
    CGContextSetFillColorWithColor(c, Rgb(r, g, b, alpha)->CGColor());
    CGContextFillEllipseInRect(c, CGRectMake(px, py, 1 + next() % 3 * 0.5, 1 + next() % 3 * 0.5));
  }
  CGContextSetLineWidth(c, 0.5);
  for (int i = 0; i < fibres; ++i) {
    const CGFloat px = next() % 1000 * s.width / 1000, py = next() % 1000 * s.height / 1000;
    CGContextSetStrokeColorWithColor(c, Rgb(r, g, b, 0.08)->CGColor());
    CGContextMoveToPoint(c, px, py);
    CGContextAddLineToPoint(c, px + (next() % 20) - 10.0, py + (next() % 6) - 3.0);
    CGContextStrokePath(c);
  }
}

// The night switch's face: a moon, or a sun when day.
// The switch between day (t 0, a sun) and night (t 1, a crescent): the
// disc that cuts the crescent slides in from the top right as t grows.
void SwitchFaceAt(const CGContextRef& c, CGSize s, double t) {
  FillRounded(c, CGRectMake(0, 0, s.width, s.height), s.width / 2, Rgb(0, 0, 0, 0.6));
  const CGRect disc = CGRectInset(CGRectMake(0, 0, s.width, s.height), s.width * 0.28, s.height * 0.28);
  const auto mix = [t](int day, int night) { return static_cast<int>(std::lround(day + (night - day) * t)); };
  CGContextSetFillColorWithColor(c, Rgb(mix(255, 240), mix(190, 220), mix(40, 150))->CGColor());
  if (t > 0) {
    // A crescent: the disc less a disc moved up and right.
    CGContextAddRect(c, CGRectMake(0, 0, s.width, s.height));
    CGContextAddEllipseInRect(c, CGRectOffset(disc, s.width * (0.14 + 0.5 * (1 - t)), -s.height * (0.1 + 0.4 * (1 - t))));
    CGContextEOClip(c);
  }
  CGContextFillEllipseInRect(c, disc);
}

void SwitchFace(const CGContextRef& c, CGSize s, bool night) { SwitchFaceAt(c, s, night ? 1 : 0); }

// The switch's animations: day to night in 17 frames, night to day in 24.
std::vector<Picture> SwitchFrames() {
  std::vector<Picture> frames;
  for (int i = 1; i <= 17; ++i) {
    const double t = i / 17.0;
    frames.push_back({"v3_reading_button_d2n_" + std::to_string(i), CGSizeMake(30, 30), [t](const CGContextRef& c, CGSize s) { SwitchFaceAt(c, s, t); }});
  }
  for (int i = 1; i <= 24; ++i) {
    const double t = 1 - i / 24.0;
    frames.push_back({"v3_reading_button_n2d_" + std::to_string(i), CGSizeMake(30, 30), [t](const CGContextRef& c, CGSize s) { SwitchFaceAt(c, s, t); }});
  }
  return frames;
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
      {"bg_option", CGSizeMake(24, 24),
       [](const CGContextRef& c, CGSize s) {
         Panel(c, s, 6, Rgb(235, 238, 240), Rgb(0, 0, 0, 0.15));
       }},
      {"bg_option_night", CGSizeMake(24, 24),
       [](const CGContextRef& c, CGSize s) {
         Panel(c, s, 6, Rgb(38, 38, 38), Rgb(255, 255, 255, 0.12));
       }},
      {"seg_bg", CGSizeMake(16, 30),
       [](const CGContextRef& c, CGSize s) {
         Panel(c, s, 4, Rgb(122, 103, 85, 0.05), Rgb(122, 105, 90, 0.4));
       }},
      {"account_input", CGSizeMake(15, 15),
       [](const CGContextRef& c, CGSize s) {
         Panel(c, s, 4, Rgb(243, 245, 246), Rgb(0, 0, 0, 0.12));
       }},
      // Digest underlines: a short dash that tiles into a line under (or
      // beside) the text.
      {"digest_line", CGSizeMake(4, 2),
       [](const CGContextRef& c, CGSize) {
         FillRounded(c, CGRectMake(0, 0.5, 3, 1), 0.5, Rgb(237, 108, 0));
       }},
      {"digest_line_v", CGSizeMake(2, 4),
       [](const CGContextRef& c, CGSize) {
         FillRounded(c, CGRectMake(0.5, 0, 1, 3), 0.5, Rgb(237, 108, 0));
       }},
      {"v3_yuedu_pizhu", CGSizeMake(16, 16), NoteMark},
      {"v3_yuedu_pizhushu", CGSizeMake(16, 16),
       [](const CGContextRef& c, CGSize s) {
         // The vertical text's marker is the same bubble turned a quarter.
         CGContextTranslateCTM(c, s.width, 0);
         CGContextRotateCTM(c, M_PI / 2);
         NoteMark(c, s);
       }},
      // Reading textures (themes 13-18) and the parchment's three tiles.
      {"reading_bg1", CGSizeMake(64, 64),
       [](const CGContextRef& c, CGSize s) {
         Paper(c, s, Rgb(238, 232, 214), 120, 100, 60, 11, 30);
       }},
      {"reading_bg3", CGSizeMake(64, 64),
       [](const CGContextRef& c, CGSize s) {
         Paper(c, s, Rgb(226, 231, 222), 60, 90, 60, 13, 20);
       }},
      {"reading_bg4", CGSizeMake(64, 64),
       [](const CGContextRef& c, CGSize s) {
         Paper(c, s, Rgb(236, 226, 226), 120, 70, 70, 17, 20);
       }},
      {"reading_bg5", CGSizeMake(64, 64),
       [](const CGContextRef& c, CGSize s) {
         Paper(c, s, Rgb(222, 230, 238), 50, 70, 110, 19, 20);
       }},
      {"reading_bg6", CGSizeMake(64, 64),
       [](const CGContextRef& c, CGSize s) {
         Paper(c, s, Rgb(48, 44, 40), 230, 220, 200, 23, 40);
       }},
      {"reading_parchment1", CGSizeMake(128, 128),
       [](const CGContextRef& c, CGSize s) {
         Paper(c, s, Rgb(232, 214, 178), 130, 90, 40, 29, 60, 4);
       }},
      {"reading_parchment2", CGSizeMake(128, 128),
       [](const CGContextRef& c, CGSize s) {
         Paper(c, s, Rgb(232, 214, 178), 130, 90, 40, 31, 80, 4);
       }},
      {"reading_parchment3", CGSizeMake(128, 128),
       [](const CGContextRef& c, CGSize s) {
         Paper(c, s, Rgb(232, 214, 178), 120, 80, 30, 37, 50, 4);
       }},
      // The parchment's frame: a darkened edge that stretches over the page.
      {"reading_parchment_border", CGSizeMake(40, 40),
       [](const CGContextRef& c, CGSize s) {
         for (int i = 0; i < 8; ++i) {
           CGContextSetStrokeColorWithColor(c, Rgb(110, 70, 30, 0.09 * (8 - i) / 8)->CGColor());
           CGContextSetLineWidth(c, 1);
           CGContextStrokeRect(c, CGRectInset(CGRectMake(0, 0, s.width, s.height), i + 0.5, i + 0.5));
         }
       }},
      {"v3_circle_with_margin", CGSizeMake(44, 44),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetStrokeColorWithColor(c, Rgb(153, 153, 153)->CGColor());
         CGContextSetLineWidth(c, 1);
         CGContextStrokeEllipseInRect(c, CGRectInset(CGRectMake(0, 0, s.width, s.height), 4.5, 4.5));
       }},
      {"v3_reading_button_night", CGSizeMake(30, 30),
       [](const CGContextRef& c, CGSize s) { SwitchFace(c, s, true); }},
      {"v3_reading_button_day", CGSizeMake(30, 30),
       [](const CGContextRef& c, CGSize s) { SwitchFace(c, s, false); }},
      {"v3_format_txt_cover", CGSizeMake(84, 112),
       [](const CGContextRef& c, CGSize s) { FormatCover(c, s, Rgb(92, 140, 107), "TXT"); }},
      {"v3_format_pdf_cover", CGSizeMake(84, 112),
       [](const CGContextRef& c, CGSize s) { FormatCover(c, s, Rgb(178, 77, 69), "PDF"); }},
      {"v3_format_epub_cover", CGSizeMake(84, 112),
       [](const CGContextRef& c, CGSize s) { FormatCover(c, s, Rgb(69, 107, 158), "EPUB"); }},
      {"bookcover_default", CGSizeMake(84, 112),
       [](const CGContextRef& c, CGSize s) { FormatCover(c, s, Rgb(140, 140, 140), ""); }},
      // The loading picture's ground: a faint ring with a bright arc.
      {"loading_background", CGSizeMake(40, 40),
       [](const CGContextRef& c, CGSize s) {
         const CGRect ring = CGRectInset(CGRectMake(0, 0, s.width, s.height), 3, 3);
         CGContextSetLineWidth(c, 3);
         CGContextSetStrokeColorWithColor(c, Rgb(255, 255, 255, 0.25)->CGColor());
         CGContextStrokeEllipseInRect(c, ring);
         CGContextSetStrokeColorWithColor(c, Rgb(255, 255, 255, 0.9)->CGColor());
         CGContextAddArc(c, s.width / 2, s.height / 2, ring.size.width / 2, -M_PI / 2, 0, 0);
         CGContextStrokePath(c);
       }},
      // Cell grounds: grey with a hairline edge, rounded where the cell
      // closes its group.
      {"bg_button_updown_gray_normal", CGSizeMake(20, 20),
       [](const CGContextRef& c, CGSize s) {
         Panel(c, s, 6, Rgb(246, 246, 246), Rgb(218, 218, 218));
       }},
      {"bg_button_up_gray_normal", CGSizeMake(20, 20),
       [](const CGContextRef& c, CGSize s) {
         Panel(c, CGSizeMake(s.width, s.height + 8), 6, Rgb(246, 246, 246), Rgb(218, 218, 218));
       }},
      {"bg_button_down_gray_normal", CGSizeMake(20, 20),
       [](const CGContextRef& c, CGSize s) {
         CGContextTranslateCTM(c, 0, -8);
         Panel(c, CGSizeMake(s.width, s.height + 8), 6, Rgb(246, 246, 246), Rgb(218, 218, 218));
       }},
      {"bg_button_gray_normal", CGSizeMake(4, 4),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetFillColorWithColor(c, Rgb(246, 246, 246)->CGColor());
         // Stretched whole (no caps), so a plain fill.
         CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
       }},
      // The outside of a rounded top corner, painted in the screen's white.
      {"corner_left", CGSizeMake(8, 8),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
         CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
         CGContextSetBlendMode(c, kCGBlendModeClear);
         CGContextFillEllipseInRect(c, CGRectMake(0, 0, 2 * s.width, 2 * s.height));
       }},
      {"corner_right", CGSizeMake(8, 8),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
         CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
         CGContextSetBlendMode(c, kCGBlendModeClear);
         CGContextFillEllipseInRect(c, CGRectMake(-s.width, 0, 2 * s.width, 2 * s.height));
       }},
      // A list that failed to load: a grey cloud with a cross.
      {"common_load_failed", CGSizeMake(65, 52),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetFillColorWithColor(c, Rgb(220, 220, 220)->CGColor());
         CGContextFillEllipseInRect(c, CGRectMake(8, 18, 26, 26));
         CGContextFillEllipseInRect(c, CGRectMake(22, 8, 30, 30));
         CGContextFillEllipseInRect(c, CGRectMake(38, 20, 22, 22));
         FillRounded(c, CGRectMake(8, 30, 52, 14), 7, Rgb(220, 220, 220));
         CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
         CGContextSetLineWidth(c, 3);
         CGContextMoveToPoint(c, 28, 20);
         CGContextAddLineToPoint(c, 40, 36);
         CGContextMoveToPoint(c, 40, 20);
         CGContextAddLineToPoint(c, 28, 36);
         CGContextStrokePath(c);
         (void)s;
       }},
      {"v4_arrow_right", CGSizeMake(8, 13),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetStrokeColorWithColor(c, Rgb(180, 180, 180)->CGColor());
         CGContextSetLineWidth(c, 1.5);
         CGContextMoveToPoint(c, 1.5, 1);
         CGContextAddLineToPoint(c, s.width - 1.5, s.height / 2);
         CGContextAddLineToPoint(c, 1.5, s.height - 1);
         CGContextStrokePath(c);
       }},
      // The menu bar's pointer triangles, tip up and tip down.
      {"menubar_arrow_up", CGSizeMake(20, 10),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetFillColorWithColor(c, Rgb(60, 60, 60)->CGColor());
         CGContextMoveToPoint(c, 0, s.height);
         CGContextAddLineToPoint(c, s.width / 2, 0);
         CGContextAddLineToPoint(c, s.width, s.height);
         CGContextFillPath(c);
       }},
      {"menubar_arrow_down", CGSizeMake(20, 10),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetFillColorWithColor(c, Rgb(60, 60, 60)->CGColor());
         CGContextMoveToPoint(c, 0, 0);
         CGContextAddLineToPoint(c, s.width / 2, s.height);
         CGContextAddLineToPoint(c, s.width, 0);
         CGContextFillPath(c);
       }},
      // The list rows' arrow.
      {"v3_arrow_right1", CGSizeMake(8, 13),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetStrokeColorWithColor(c, Rgb(190, 190, 190)->CGColor());
         CGContextSetLineWidth(c, 1.5);
         CGContextMoveToPoint(c, 1.5, 1);
         CGContextAddLineToPoint(c, s.width - 1.5, s.height / 2);
         CGContextAddLineToPoint(c, 1.5, s.height - 1);
         CGContextStrokePath(c);
       }},
      // The serial page's check box: an empty square, and one filled with a tick.
      {"v3_checkbox_normal", CGSizeMake(18, 18),
       [](const CGContextRef& c, CGSize s) {
         Panel(c, s, 3, UIColor::clearColor(), Rgb(170, 170, 170));
       }},
      {"v3_checkbox_selected", CGSizeMake(18, 18),
       [](const CGContextRef& c, CGSize s) {
         FillRounded(c, CGRectMake(0, 0, s.width, s.height), 3, Rgb(235, 156, 64));
         CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
         CGContextSetLineWidth(c, 2);
         CGContextSetLineCap(c, kCGLineCapRound);
         CGContextMoveToPoint(c, 4.5, 9.5);
         CGContextAddLineToPoint(c, 7.5, 12.5);
         CGContextAddLineToPoint(c, 13.5, 5.5);
         CGContextStrokePath(c);
       }},
      // The price panel's offer cards and their discount badges.
      {"v3_reading_fiction_price_normal", CGSizeMake(12, 12),
       [](const CGContextRef& c, CGSize s) { Panel(c, s, 3, Rgb(250, 250, 250), Rgb(221, 221, 221)); }},
      {"v3_reading_fiction_price_pressed", CGSizeMake(12, 12),
       [](const CGContextRef& c, CGSize s) { Panel(c, s, 3, Rgb(255, 243, 230), Rgb(235, 156, 64)); }},
      {"v3_reading_fiction_discount_normal", CGSizeMake(8, 8),
       [](const CGContextRef& c, CGSize s) { FillRounded(c, CGRectMake(0, 0, s.width, s.height), 0, Rgb(242, 99, 34)); }},
      {"v3_reading_fiction_discount_pressed", CGSizeMake(8, 8),
       [](const CGContextRef& c, CGSize s) { FillRounded(c, CGRectMake(0, 0, s.width, s.height), 0, Rgb(235, 156, 64)); }},
      // The chapter sections' arrows: pointing up when closed, down when open.
      {"v3_arrow_up", CGSizeMake(13, 8),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetStrokeColorWithColor(c, Rgb(153, 153, 153)->CGColor());
         CGContextSetLineWidth(c, 1.5);
         CGContextMoveToPoint(c, 1, s.height - 1.5);
         CGContextAddLineToPoint(c, s.width / 2, 1.5);
         CGContextAddLineToPoint(c, s.width - 1, s.height - 1.5);
         CGContextStrokePath(c);
       }},
      {"v3_arrow_down", CGSizeMake(13, 8),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetStrokeColorWithColor(c, Rgb(153, 153, 153)->CGColor());
         CGContextSetLineWidth(c, 1.5);
         CGContextMoveToPoint(c, 1, 1.5);
         CGContextAddLineToPoint(c, s.width / 2, s.height - 1.5);
         CGContextAddLineToPoint(c, s.width - 1, 1.5);
         CGContextStrokePath(c);
       }},
      // The pull-to-refresh spinner: three quarters of a ring with a head.
      {"v4_common_refresh_dark", CGSizeMake(20, 20),
       [](const CGContextRef& c, CGSize s) {
         CGContextSetStrokeColorWithColor(c, Rgb(153, 153, 153)->CGColor());
         CGContextSetLineWidth(c, 2);
         CGContextAddArc(c, s.width / 2, s.height / 2, 7.5, 0, 4.712, 0);
         CGContextStrokePath(c);
         CGContextSetFillColorWithColor(c, Rgb(153, 153, 153)->CGColor());
         CGContextMoveToPoint(c, s.width / 2 + 4.5, s.height / 2);
         CGContextAddLineToPoint(c, s.width / 2 + 10.5, s.height / 2);
         CGContextAddLineToPoint(c, s.width / 2 + 7.5, s.height / 2 + 3.5);
         CGContextFillPath(c);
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

// Bar and button pictures: segment grounds by family and position, back
// arrows, close crosses, bar grounds and rings.
void Chevron(const CGContextRef& c, CGSize s, const Ref<UIColor>& color, CGFloat inset) {
  CGContextSetStrokeColorWithColor(c, color->CGColor());
  CGContextSetLineWidth(c, 2);
  CGContextSetLineCap(c, kCGLineCapRound);
  CGContextSetLineJoin(c, kCGLineJoinRound);
  const CGFloat h = s.height - 2 * inset, w = h / 2;
  const CGFloat x = inset + w;
  CGContextMoveToPoint(c, x, inset);
  CGContextAddLineToPoint(c, x - w, s.height / 2);
  CGContextAddLineToPoint(c, x, s.height - inset);
  CGContextStrokePath(c);
}

void Cross(const CGContextRef& c, CGSize s, const Ref<UIColor>& color) {
  CGContextSetStrokeColorWithColor(c, color->CGColor());
  CGContextSetLineWidth(c, 1.5);
  CGContextSetLineCap(c, kCGLineCapRound);
  CGContextMoveToPoint(c, 3, 3);
  CGContextAddLineToPoint(c, s.width - 3, s.height - 3);
  CGContextMoveToPoint(c, s.width - 3, 3);
  CGContextAddLineToPoint(c, 3, s.height - 3);
  CGContextStrokePath(c);
}

void Ring(const CGContextRef& c, CGSize s, const Ref<UIColor>& color, CGFloat margin, bool filled) {
  const CGRect r = CGRectInset(CGRectMake(0, 0, s.width, s.height), margin + 0.5, margin + 0.5);
  if (filled) {
    CGContextSetFillColorWithColor(c, color->CGColor());
    CGContextFillEllipseInRect(c, r);
  }
  CGContextSetStrokeColorWithColor(c, color->CGColor());
  CGContextSetLineWidth(c, 1);
  CGContextStrokeEllipseInRect(c, r);
}

// One segment ground: the end pieces run past the side they share.
void SegmentGround(const CGContextRef& c, CGSize s, const std::string& position, const Ref<UIColor>& fill,
                   const Ref<UIColor>& edge) {
  CGSize big = s;
  if (position == "left" || position == "right" || position == "middle") big.width += 10;
  if (position == "middle") big.width += 10;
  if (position == "right" || position == "middle") CGContextTranslateCTM(c, -10, 0);
  Panel(c, big, position == "middle" ? 0 : 5, fill, edge);
}

std::vector<Picture> BarAndButtonPictures() {
  std::vector<Picture> list;
  struct Family {
    const char* name;
    Ref<UIColor> fill, pressed, edge;
  };
  const Family families[] = {
      {"menubutton", Rgb(255, 255, 255), Rgb(228, 228, 228), Rgb(200, 200, 200)},
      {"nightbutton", Rgb(52, 52, 56), Rgb(36, 36, 40), Rgb(82, 82, 88)},
      {"themebutton", Rgb(248, 240, 222), Rgb(232, 220, 196), Rgb(214, 198, 168)},
  };
  for (const auto& f : families)
    for (std::string position : {"", "left", "right", "middle"})
      for (bool pressed : {false, true}) {
        const std::string name = std::string(f.name) + (position.empty() ? "" : "_" + position) +
                                 (pressed ? "_pressed" : "_normal");
        Ref<UIColor> fill = pressed ? f.pressed : f.fill, edge = f.edge;
        list.push_back({name, CGSizeMake(17, 41), [position, fill, edge](const CGContextRef& c, CGSize s) {
                          SegmentGround(c, s, position, fill, edge);
                        }});
      }
  auto chevron = [&](const char* name, Ref<UIColor> color, CGFloat w, CGFloat h, CGFloat inset) {
    list.push_back({name, CGSizeMake(w, h), [color, inset](const CGContextRef& c, CGSize s) { Chevron(c, s, color, inset); }});
  };
  chevron("v3_arrow_back", Rgb(255, 255, 255), 22, 22, 5);
  chevron("v3_arrow_back_pressed", Rgb(255, 255, 255, 0.5), 22, 22, 5);
  chevron("v3_back", Rgb(80, 80, 80), 22, 22, 5);
  chevron("v3_back_pressed", Rgb(80, 80, 80, 0.5), 22, 22, 5);
  chevron("v3_back_nomargin", Rgb(80, 80, 80), 8, 14, 1);
  chevron("v3_sc_arrow_back", Rgb(102, 102, 102), 22, 22, 5);
  chevron("v4_toolbar_back", Rgb(102, 102, 102), 22, 22, 5);
  chevron("v4_toolbar_back_pressed", Rgb(102, 102, 102, 0.5), 22, 22, 5);
  chevron("v3_grzx_information_push_arrow", Rgb(207, 140, 90), 8, 13, 1);
  auto cross = [&](const char* name, Ref<UIColor> color) {
    list.push_back({name, CGSizeMake(16, 16), [color](const CGContextRef& c, CGSize s) { Cross(c, s, color); }});
  };
  cross("v3_search_clear", Rgb(255, 255, 255));
  cross("v3_search_clear_pressed", Rgb(255, 255, 255, 0.5));
  cross("v3_search_clear2", Rgb(80, 80, 80));
  cross("v3_search_clear2_pressed", Rgb(80, 80, 80, 0.5));
  auto bar = [&](const char* name, Ref<UIColor> top, Ref<UIColor> bottom, CGFloat h) {
    list.push_back({name, CGSizeMake(11, h), [top, bottom](const CGContextRef& c, CGSize s) {
                      CGContextSetFillColorWithColor(c, top->CGColor());
                      CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height / 2));
                      CGContextSetFillColorWithColor(c, bottom->CGColor());
                      CGContextFillRect(c, CGRectMake(0, s.height / 2, s.width, s.height / 2));
                    }});
  };
  bar("titlebar_store2", Rgb(58, 94, 152), Rgb(50, 84, 139), 44);
  bar("titlebar_green", Rgb(86, 170, 90), Rgb(74, 154, 77), 44);
  bar("title_bar", Rgb(64, 64, 68), Rgb(52, 52, 56), 44);
  bar("titlebar_highlight", Rgb(255, 255, 255, 0.18), Rgb(255, 255, 255, 0.06), 44);
  bar("titlebar_shadow", Rgb(0, 0, 0, 0.18), Rgb(0, 0, 0, 0.05), 6);
  auto ring = [&](const char* name, Ref<UIColor> color, CGFloat size, CGFloat margin, bool filled) {
    list.push_back({name, CGSizeMake(size, size),
                    [color, margin, filled](const CGContextRef& c, CGSize s) { Ring(c, s, color, margin, filled); }});
  };
  ring("v3_circle", Rgb(153, 153, 153), 30, 0, false);
  ring("v3_circle_selected", Rgb(255, 101, 24), 30, 0, true);
  ring("v3_circle2", Rgb(153, 153, 153), 30, 0, false);
  ring("v3_circle2_selected", Rgb(153, 153, 153), 30, 0, true);
  ring("v3_circle2_white_normal", Rgb(255, 255, 255), 30, 0, false);
  ring("v3_circle2_white_pressed", Rgb(255, 255, 255, 0.4), 30, 0, true);
  ring("v3_circle_with_margin_selected", Rgb(255, 101, 24), 44, 4, true);
  ring("v3_circle2_with_margin", Rgb(255, 255, 255), 44, 4, false);
  ring("v3_circle2_with_margin_selected", Rgb(255, 101, 24), 44, 4, true);
  auto panel = [&](const char* name, Ref<UIColor> fill, Ref<UIColor> edge) {
    list.push_back({name, CGSizeMake(17, 17), [fill, edge](const CGContextRef& c, CGSize s) { Panel(c, s, 4, fill, edge); }});
  };
  panel("button_gray", Rgb(246, 246, 246), Rgb(200, 200, 200));
  panel("button_gray_pressed", Rgb(220, 220, 220), Rgb(190, 190, 190));
  panel("button2_blue", Rgb(96, 160, 204), Rgb(76, 130, 166));
  panel("button2_blue_pressed", Rgb(76, 130, 166), Rgb(60, 110, 146));
  list.push_back({"v3_grzx_information_push_vk_icon", CGSizeMake(20, 20), [](const CGContextRef& c, CGSize s) {
                    FillRounded(c, CGRectMake(0, 0, s.width, s.height), 5, Rgb(237, 120, 60));
                    Chevron(c, CGSizeMake(s.width, s.height), UIColor::whiteColor(), 5);
                  }});
  return list;
}


// First-use help pages: white strokes on clear ground over the help's dark
// backdrop, one gesture a page (swipe, tap zones, pinch); the page after
// the last is empty, so the screen shows through as the help closes.
void HelpGesture(const CGContextRef& c, CGSize s, int page) {
  const Ref<UIColor> ink = Rgb(255, 255, 255, 0.95), faint = Rgb(255, 255, 255, 0.35);
  const CGFloat u = std::min(s.width, s.height) / 10;
  const CGRect sheet = CGRectMake(s.width / 2 - 2.2 * u, s.height / 2 - 3.2 * u, 4.4 * u, 6.4 * u);
  CGContextSetLineWidth(c, std::max<CGFloat>(1, u / 6));
  CGContextSetStrokeColorWithColor(c, faint->CGColor());
  CGContextStrokeRect(c, sheet);
  CGContextSetStrokeColorWithColor(c, ink->CGColor());
  CGContextSetFillColorWithColor(c, ink->CGColor());
  const CGFloat cx = s.width / 2, cy = s.height / 2;
  if (page == 1) {
    CGContextFillEllipseInRect(c, CGRectMake(cx + 0.6 * u, cy - 0.5 * u, u, u));
    CGContextMoveToPoint(c, cx + 0.6 * u, cy);
    CGContextAddLineToPoint(c, cx - 1.6 * u, cy);
    CGContextMoveToPoint(c, cx - 1.0 * u, cy - 0.6 * u);
    CGContextAddLineToPoint(c, cx - 1.6 * u, cy);
    CGContextAddLineToPoint(c, cx - 1.0 * u, cy + 0.6 * u);
    CGContextStrokePath(c);
  } else if (page == 2) {
    const CGFloat third = sheet.size.width / 3;
    CGContextSetStrokeColorWithColor(c, faint->CGColor());
    CGContextMoveToPoint(c, sheet.origin.x + third, sheet.origin.y);
    CGContextAddLineToPoint(c, sheet.origin.x + third, sheet.origin.y + sheet.size.height);
    CGContextMoveToPoint(c, sheet.origin.x + 2 * third, sheet.origin.y);
    CGContextAddLineToPoint(c, sheet.origin.x + 2 * third, sheet.origin.y + sheet.size.height);
    CGContextStrokePath(c);
    for (int i = 0; i < 3; ++i)
      CGContextFillEllipseInRect(c, CGRectMake(sheet.origin.x + third * (i + 0.5) - 0.4 * u, cy - 0.4 * u, 0.8 * u, 0.8 * u));
  } else if (page == 3) {
    CGContextFillEllipseInRect(c, CGRectMake(cx - 1.6 * u, cy + 0.6 * u, u, u));
    CGContextFillEllipseInRect(c, CGRectMake(cx + 0.6 * u, cy - 1.6 * u, u, u));
    CGContextMoveToPoint(c, cx - 0.9 * u, cy + 0.9 * u);
    CGContextAddLineToPoint(c, cx + 0.9 * u, cy - 0.9 * u);
    CGContextStrokePath(c);
  }
}

std::vector<Picture> HelpPictures() {
  std::vector<Picture> list;
  const struct {
    const char* kind;
    CGSize size;
  } kinds[] = {{"iPhone", CGSizeMake(207, 368)}, {"iPadA", CGSizeMake(192, 256)}, {"iPadB", CGSizeMake(256, 192)}};
  for (const auto& k : kinds)
    for (int page = 1; page <= 4; ++page)
      list.push_back({std::string("intro_reading_") + k.kind + "_0" + std::to_string(page), k.size,
                      [page](const CGContextRef& c, CGSize s) { HelpGesture(c, s, page); }});
  // The shelf's one-picture help: a book lifted from a shelf line.
  list.push_back({"intro_bookshelf", CGSizeMake(240, 160), [](const CGContextRef& c, CGSize s) {
                    CGContextSetStrokeColorWithColor(c, Rgb(255, 255, 255, 0.5)->CGColor());
                    CGContextSetLineWidth(c, 2);
                    CGContextMoveToPoint(c, 20, s.height - 20);
                    CGContextAddLineToPoint(c, s.width - 20, s.height - 20);
                    CGContextStrokePath(c);
                    for (int i = 0; i < 4; ++i)
                      FillRounded(c, CGRectMake(36 + i * 46, s.height - 78 - (i == 2 ? 30 : 0), 34, 56), 3,
                                  i == 2 ? Rgb(255, 101, 24) : Rgb(255, 255, 255, 0.8));
                    FillRounded(c, CGRectMake(36 + 2 * 46 + 12, s.height - 140, 10, 22), 5, Rgb(255, 255, 255));
                  }});
  return list;
}

// The shelf's markers, arrows and ticks.
std::vector<Picture> ShelfPictures() {
  std::vector<Picture> list;
  auto arrow = [&](const char* name, bool down) {
    list.push_back({name, CGSizeMake(8, 10), [down](const CGContextRef& c, CGSize s) {
                      CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
                      const CGFloat tip = down ? s.height : 0, base = down ? s.height - 5 : 5;
                      CGContextFillRect(c, CGRectMake(s.width / 2 - 1, down ? 0 : 5, 2, s.height - 5));
                      CGContextMoveToPoint(c, 0, base);
                      CGContextAddLineToPoint(c, s.width, base);
                      CGContextAddLineToPoint(c, s.width / 2, tip);
                      CGContextClosePath(c);
                      CGContextFillPath(c);
                    }});
  };
  arrow("v4_bookshelf_arrow_down", true);
  arrow("v4_bookshelf_arrow_up", false);
  auto corner = [&](const char* name, Ref<UIColor> color) {
    list.push_back({name, CGSizeMake(30, 30), [color](const CGContextRef& c, CGSize s) {
                      CGContextSetFillColorWithColor(c, color->CGColor());
                      CGContextMoveToPoint(c, 0, 0);
                      CGContextAddLineToPoint(c, s.width, 0);
                      CGContextAddLineToPoint(c, s.width, s.height);
                      CGContextClosePath(c);
                      CGContextFillPath(c);
                    }});
  };
  corner("v3_shelf_trial", Rgb(86, 170, 90));
  corner("v3_shelf_recommended", Rgb(231, 62, 54));
  auto tag = [&](const char* name, Ref<UIColor> color) {
    list.push_back({name, CGSizeMake(36, 20), [color](const CGContextRef& c, CGSize s) {
                      FillRounded(c, CGRectMake(0, 0, s.width, s.height), 3, color);
                    }});
  };
  tag("bookcover_comic", Rgb(237, 120, 60));
  tag("bookcover_pdf", Rgb(200, 50, 40));
  list.push_back({"v4_bookshelf_selected_indicator", CGSizeMake(22, 22), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, Rgb(255, 101, 24)->CGColor());
                    CGContextFillEllipseInRect(c, CGRectMake(1, 1, s.width - 2, s.height - 2));
                    CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
                    CGContextSetLineWidth(c, 2);
                    CGContextMoveToPoint(c, 6, 11);
                    CGContextAddLineToPoint(c, 10, 15);
                    CGContextAddLineToPoint(c, 16, 7);
                    CGContextStrokePath(c);
                  }});
  list.push_back({"v3_shelf_resume_download", CGSizeMake(20, 20), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
                    CGContextMoveToPoint(c, 5, 3);
                    CGContextAddLineToPoint(c, s.width - 3, s.height / 2);
                    CGContextAddLineToPoint(c, 5, s.height - 3);
                    CGContextClosePath(c);
                    CGContextFillPath(c);
                  }});
  list.push_back({"v3_shelf_retry_list_pressed", CGSizeMake(20, 20), [](const CGContextRef& c, CGSize s) {
                    Ring(c, s, UIColor::whiteColor(), 3, false);
                  }});
  return list;
}

// The reading screen's bar icons: white line drawings on the dark menu
// ground, 30 points square; the big page-layout faces are 44 points.
std::vector<Picture> ReadingBarPictures() {
  std::vector<Picture> list;
  auto pen = [](const CGContextRef& c, const Ref<UIColor>& color, CGFloat width) {
    CGContextSetStrokeColorWithColor(c, color->CGColor());
    CGContextSetFillColorWithColor(c, color->CGColor());
    CGContextSetLineWidth(c, width);
  };
  auto line = [](const CGContextRef& c, CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1) {
    CGContextMoveToPoint(c, x0, y0);
    CGContextAddLineToPoint(c, x1, y1);
    CGContextStrokePath(c);
  };
  auto white = UIColor::whiteColor();
  auto orange = Rgb(255, 101, 24);
  list.push_back({"v3_reading_menu_catalog", CGSizeMake(30, 30), [=](const CGContextRef& c, CGSize) {
                    pen(c, white, 2);
                    for (CGFloat y : {8.0, 15.0, 22.0}) {
                      CGContextFillEllipseInRect(c, CGRectMake(5, y - 1.5, 3, 3));
                      line(c, 11, y, 25, y);
                    }
                  }});
  list.push_back({"v3_reading_menu_font", CGSizeMake(30, 30), [=](const CGContextRef& c, CGSize) {
                    pen(c, white, 2);
                    // A large and a small "A".
                    line(c, 4, 24, 11, 6);
                    line(c, 11, 6, 18, 24);
                    line(c, 7, 17, 15, 17);
                    line(c, 18, 24, 22, 13);
                    line(c, 22, 13, 26, 24);
                    line(c, 19.5, 20, 24.5, 20);
                  }});
  auto fitWidth = [=](const CGContextRef& c, CGSize s) {
    pen(c, white, 2);
    CGFloat k = s.width / 30;
    CGContextStrokeRect(c, CGRectMake(5 * k, 4 * k, 20 * k, 22 * k));
    line(c, 8 * k, 15 * k, 22 * k, 15 * k);
    line(c, 8 * k, 15 * k, 11 * k, 12 * k);
    line(c, 8 * k, 15 * k, 11 * k, 18 * k);
    line(c, 22 * k, 15 * k, 19 * k, 12 * k);
    line(c, 22 * k, 15 * k, 19 * k, 18 * k);
  };
  list.push_back({"v3_reading_menu_shiyingkuandu", CGSizeMake(30, 30), fitWidth});
  list.push_back({"v3_yuedu_shiyingkuandu_big", CGSizeMake(30, 30), fitWidth});
  list.push_back({"v3_yuedu_shiyingpingmu_big", CGSizeMake(30, 30), [=](const CGContextRef& c, CGSize) {
                    pen(c, white, 2);
                    CGContextStrokeRect(c, CGRectMake(7, 4, 16, 22));
                    CGContextSetLineWidth(c, 1);
                    for (CGFloat y : {9.0, 13.0, 17.0, 21.0}) line(c, 10, y, 20, y);
                  }});
  list.push_back({"v3_yuedu_shuangye_big", CGSizeMake(30, 30), [=](const CGContextRef& c, CGSize) {
                    pen(c, white, 2);
                    CGContextStrokeRect(c, CGRectMake(3, 6, 12, 18));
                    CGContextStrokeRect(c, CGRectMake(15, 6, 12, 18));
                  }});
  list.push_back({"v3_reading_menu_light", CGSizeMake(30, 30), [=](const CGContextRef& c, CGSize) {
                    pen(c, white, 2);
                    CGContextStrokeEllipseInRect(c, CGRectMake(10, 10, 10, 10));
                    for (int i = 0; i < 8; ++i) {
                      double a = i * M_PI / 4;
                      line(c, 15 + 8 * std::cos(a), 15 + 8 * std::sin(a), 15 + 12 * std::cos(a), 15 + 12 * std::sin(a));
                    }
                  }});
  auto trim = [=](const Ref<UIColor>& color) {
    return [=](const CGContextRef& c, CGSize) {
      pen(c, color, 2);
      line(c, 9, 3, 9, 21);
      line(c, 9, 21, 27, 21);
      line(c, 3, 9, 21, 9);
      line(c, 21, 9, 21, 27);
    };
  };
  list.push_back({"v3_yuedu_caijian", CGSizeMake(30, 30), trim(white)});
  list.push_back({"v3_yuedu_caijian_selected", CGSizeMake(30, 30), trim(orange)});
  list.push_back({"v3_reading_menu_autoplay", CGSizeMake(30, 30), [=](const CGContextRef& c, CGSize) {
                    pen(c, white, 2);
                    CGContextStrokeEllipseInRect(c, CGRectMake(3, 3, 24, 24));
                    CGContextMoveToPoint(c, 12, 9);
                    CGContextAddLineToPoint(c, 21, 15);
                    CGContextAddLineToPoint(c, 12, 21);
                    CGContextClosePath(c);
                    CGContextFillPath(c);
                  }});
  list.push_back({"v3_reading_menu_more", CGSizeMake(30, 30), [=](const CGContextRef& c, CGSize) {
                    pen(c, white, 2);
                    for (CGFloat x : {7.0, 15.0, 23.0}) CGContextFillEllipseInRect(c, CGRectMake(x - 2, 13, 4, 4));
                  }});
  // The chapter bar's switch: an arrow back to the earlier place, or on.
  auto jump = [=](bool left) {
    return [=](const CGContextRef& c, CGSize s) {
      pen(c, white, 2);
      CGFloat m = s.width / 2, d = left ? -1 : 1;
      line(c, m - 8 * d, m, m + 8 * d, m);
      line(c, m + 8 * d, m, m + 3 * d, m - 5);
      line(c, m + 8 * d, m, m + 3 * d, m + 5);
    };
  };
  list.push_back({"v3_yuedu_tiaozhuanleft", CGSizeMake(30, 30), jump(true)});
  list.push_back({"v3_yuedu_tiaozhuanright", CGSizeMake(30, 30), jump(false)});
  return list;
}


// Alert, menu and search pictures: the loading frames, alert icons, the
// bottom sheet's shadow, action-button grounds, check and radio marks,
// magnifiers.
std::vector<Picture> AlertAndMenuPictures() {
  std::vector<Picture> list;
  // Twelve dots round a ring, one bright and its tail fading, turning a
  // step a frame.
  for (int frame = 1; frame <= 11; ++frame)
    list.push_back({"general__shared__loading_frame" + std::to_string(frame), CGSizeMake(24, 24),
                    [frame](const CGContextRef& c, CGSize s) {
                      for (int k = 0; k < 11; ++k) {
                        const double angle = 2 * M_PI * k / 11 - M_PI / 2;
                        const int behind = (frame - 1 - k + 11) % 11;
                        const double alpha = behind < 4 ? 1.0 - behind * 0.2 : 0.2;
                        const CGFloat cx = s.width / 2 + std::cos(angle) * s.width * 0.36;
                        const CGFloat cy = s.height / 2 + std::sin(angle) * s.height * 0.36;
                        CGContextSetFillColorWithColor(c, Rgb(255, 255, 255, alpha)->CGColor());
                        CGContextFillEllipseInRect(c, CGRectMake(cx - 1.6, cy - 1.6, 3.2, 3.2));
                      }
                    }});
  list.push_back({"alert_icon_delete", CGSizeMake(40, 40), [](const CGContextRef& c, CGSize s) {
                    Ring(c, s, Rgb(230, 90, 60), 1, true);
                    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
                    CGContextFillRect(c, CGRectMake(13, 13, 14, 2));
                    CGContextFillRect(c, CGRectMake(18, 11, 4, 2));
                    CGContextFillRect(c, CGRectMake(14, 16, 12, 13));
                  }});
  list.push_back({"alert_icon_sync", CGSizeMake(40, 40), [](const CGContextRef& c, CGSize s) {
                    Ring(c, s, Rgb(96, 160, 204), 1, true);
                    CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
                    CGContextSetLineWidth(c, 2.5);
                    CGContextAddArc(c, 20, 20, 9, 0.2, M_PI - 0.2, 0);
                    CGContextStrokePath(c);
                    CGContextAddArc(c, 20, 20, 9, M_PI + 0.2, 2 * M_PI - 0.2, 0);
                    CGContextStrokePath(c);
                  }});
  list.push_back({"bg_bottomlayer_upshadow", CGSizeMake(4, 6), [](const CGContextRef& c, CGSize s) {
                    for (int i = 0; i < 6; ++i) {
                      CGContextSetFillColorWithColor(c, Rgb(0, 0, 0, 0.02 * (i + 1))->CGColor());
                      CGContextFillRect(c, CGRectMake(0, i, s.width, 1));
                    }
                  }});
  // The bottom panels' ground, and the export chooser's two marks.
  list.push_back({"bg_bottomlayer", CGSizeMake(10, 10), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, Rgb(247, 247, 247)->CGColor());
                    CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
                  }});
  list.push_back({"share_email", CGSizeMake(48, 48), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, Rgb(74, 144, 226)->CGColor());
                    CGContextFillEllipseInRect(c, CGRectMake(1, 1, s.width - 2, s.height - 2));
                    const CGRect env = CGRectMake(12, 16, 24, 16);
                    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
                    CGContextFillRect(c, env);
                    CGContextSetStrokeColorWithColor(c, Rgb(74, 144, 226)->CGColor());
                    CGContextSetLineWidth(c, 1.5);
                    CGContextMoveToPoint(c, env.origin.x, env.origin.y);
                    CGContextAddLineToPoint(c, env.origin.x + env.size.width / 2, env.origin.y + 9);
                    CGContextAddLineToPoint(c, env.origin.x + env.size.width, env.origin.y);
                    CGContextStrokePath(c);
                  }});
  list.push_back({"share_evernote", CGSizeMake(48, 48), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, Rgb(45, 190, 96)->CGColor());
                    CGContextFillEllipseInRect(c, CGRectMake(1, 1, s.width - 2, s.height - 2));
                    // A page with its corner folded.
                    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
                    CGContextMoveToPoint(c, 20, 12);
                    CGContextAddLineToPoint(c, 33, 12);
                    CGContextAddLineToPoint(c, 33, 36);
                    CGContextAddLineToPoint(c, 15, 36);
                    CGContextAddLineToPoint(c, 15, 17);
                    CGContextClosePath(c);
                    CGContextFillPath(c);
                    CGContextSetFillColorWithColor(c, Rgb(30, 140, 70)->CGColor());
                    CGContextMoveToPoint(c, 20, 12);
                    CGContextAddLineToPoint(c, 20, 17);
                    CGContextAddLineToPoint(c, 15, 17);
                    CGContextClosePath(c);
                    CGContextFillPath(c);
                    CGContextSetFillColorWithColor(c, Rgb(45, 190, 96)->CGColor());
                    for (CGFloat y : {22.0, 27.0, 32.0}) CGContextFillRect(c, CGRectMake(19, y, 10, 1.5));
                  }});
  list.push_back({"custom_button_normal", CGSizeMake(10, 10),
                  [](const CGContextRef& c, CGSize s) { Panel(c, s, 3, Rgb(255, 255, 255), Rgb(226, 226, 226)); }});
  list.push_back({"custom_button_pressed", CGSizeMake(10, 10),
                  [](const CGContextRef& c, CGSize s) { Panel(c, s, 3, Rgb(236, 236, 236), Rgb(214, 214, 214)); }});
  auto check = [&](const char* name, Ref<UIColor> color, bool ring) {
    list.push_back({name, CGSizeMake(16, 16), [color, ring](const CGContextRef& c, CGSize s) {
                      if (ring) Ring(c, s, color, 1, false);
                      CGContextSetStrokeColorWithColor(c, color->CGColor());
                      CGContextSetLineWidth(c, 1.8);
                      CGContextSetLineCap(c, kCGLineCapRound);
                      CGContextMoveToPoint(c, 4, 8.5);
                      CGContextAddLineToPoint(c, 7, 11.5);
                      CGContextAddLineToPoint(c, 12, 5);
                      CGContextStrokePath(c);
                    }});
  };
  check("v3_shelf_selected", Rgb(255, 101, 24), false);
  check("v3_sj_xuan", Rgb(255, 255, 255), true);
  list.push_back({"v3_sj_quxiao", CGSizeMake(16, 16),
                  [](const CGContextRef& c, CGSize s) { Ring(c, s, Rgb(255, 255, 255), 1, false); }});
  auto magnifier = [&](const char* name, Ref<UIColor> color) {
    list.push_back({name, CGSizeMake(30, 30), [color](const CGContextRef& c, CGSize) {
                      CGContextSetStrokeColorWithColor(c, color->CGColor());
                      CGContextSetLineWidth(c, 1.6);
                      CGContextStrokeEllipseInRect(c, CGRectMake(9, 9, 9, 9));
                      CGContextSetLineCap(c, kCGLineCapRound);
                      CGContextMoveToPoint(c, 17, 17);
                      CGContextAddLineToPoint(c, 21, 21);
                      CGContextStrokePath(c);
                    }});
  };
  magnifier("v3_search", Rgb(255, 255, 255));
  magnifier("v3_search_black", Rgb(153, 153, 153));
  return list;
}

// The shell's pictures: the launch image and the main screen's toolbar icons.
std::vector<Picture> ShellPictures() {
  std::vector<Picture> list;
  auto launch = [&](const char* name, CGSize size) {
    list.push_back({name, size, [](const CGContextRef& c, CGSize s) {
                      CGContextSetFillColorWithColor(c, Rgb(242, 243, 245)->CGColor());
                      CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
                      const CGFloat side = std::min(s.width, s.height) * 0.28;
                      const CGRect mark = CGRectMake((s.width - side) / 2, s.height * 0.36 - side / 2, side, side);
                      FillRounded(c, mark, side * 0.22, Rgb(255, 101, 24));
                      // An open book: two white pages meeting at the spine.
                      const CGFloat w = side * 0.3, h = side * 0.42, top = mark.origin.y + side * 0.3;
                      const CGFloat mid = mark.origin.x + side / 2;
                      FillRounded(c, CGRectMake(mid - w - side * 0.02, top, w, h), side * 0.03, UIColor::whiteColor());
                      FillRounded(c, CGRectMake(mid + side * 0.02, top, w, h), side * 0.03, UIColor::whiteColor());
                      FillRounded(c, CGRectMake(s.width * 0.3, s.height * 0.36 + side * 0.8, s.width * 0.4, side * 0.08),
                                  side * 0.04, Rgb(200, 200, 204));
                    }});
  };
  launch("AppLaunchImage", CGSizeMake(320, 568));
  launch("Default-Portrait~ipad", CGSizeMake(768, 1024));
  launch("Default-Landscape~ipad", CGSizeMake(1024, 768));
  auto person = [&](const char* name, Ref<UIColor> color) {
    list.push_back({name, CGSizeMake(38, 38), [color](const CGContextRef& c, CGSize) {
                      CGContextSetStrokeColorWithColor(c, color->CGColor());
                      CGContextSetLineWidth(c, 1.6);
                      CGContextStrokeEllipseInRect(c, CGRectMake(14, 9, 10, 10));
                      CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(
                                              CGRectMake(10, 21, 18, 10), 5)->CGPath());
                      CGContextStrokePath(c);
                    }});
  };
  person("v4_toolbar_personal", Rgb(102, 102, 102));
  person("v4_toolbar_personal_pressed", Rgb(102, 102, 102, 0.5));
  auto search = [&](const char* name, Ref<UIColor> color) {
    list.push_back({name, CGSizeMake(38, 38), [color](const CGContextRef& c, CGSize) {
                      CGContextSetStrokeColorWithColor(c, color->CGColor());
                      CGContextSetLineWidth(c, 1.6);
                      CGContextStrokeEllipseInRect(c, CGRectMake(11, 11, 13, 13));
                      CGContextSetLineCap(c, kCGLineCapRound);
                      CGContextMoveToPoint(c, 22.5, 22.5);
                      CGContextAddLineToPoint(c, 27, 27);
                      CGContextStrokePath(c);
                    }});
  };
  search("v4_toolbar_search", Rgb(102, 102, 102));
  search("v4_toolbar_search_pressed", Rgb(102, 102, 102, 0.5));
  // The store page's right button: a cart with a plus or a minus, a pen.
  auto cart = [&](const char* name, bool plus) {
    list.push_back({name, CGSizeMake(38, 38), [plus](const CGContextRef& c, CGSize) {
                      CGContextSetStrokeColorWithColor(c, Rgb(102, 102, 102)->CGColor());
                      CGContextSetLineWidth(c, 1.6);
                      CGContextSetLineCap(c, kCGLineCapRound);
                      CGContextMoveToPoint(c, 8, 11);
                      CGContextAddLineToPoint(c, 12, 11);
                      CGContextAddLineToPoint(c, 15, 24);
                      CGContextAddLineToPoint(c, 28, 24);
                      CGContextAddLineToPoint(c, 30, 15);
                      CGContextAddLineToPoint(c, 13, 15);
                      CGContextStrokePath(c);
                      CGContextStrokeEllipseInRect(c, CGRectMake(15, 26.5, 3, 3));
                      CGContextStrokeEllipseInRect(c, CGRectMake(25, 26.5, 3, 3));
                      CGContextMoveToPoint(c, 18.5, 19.5);
                      CGContextAddLineToPoint(c, 24.5, 19.5);
                      if (plus) {
                        CGContextMoveToPoint(c, 21.5, 16.5);
                        CGContextAddLineToPoint(c, 21.5, 22.5);
                      }
                      CGContextStrokePath(c);
                    }});
  };
  cart("v4_store_cart_add", true);
  cart("v4_store_cart_remove", false);
  list.push_back({"v4_store_publish_feed", CGSizeMake(38, 38), [](const CGContextRef& c, CGSize) {
                    CGContextSetStrokeColorWithColor(c, Rgb(102, 102, 102)->CGColor());
                    CGContextSetLineWidth(c, 1.6);
                    CGContextSetLineCap(c, kCGLineCapRound);
                    CGContextMoveToPoint(c, 12, 27);
                    CGContextAddLineToPoint(c, 13, 22);
                    CGContextAddLineToPoint(c, 24, 11);
                    CGContextAddLineToPoint(c, 28, 15);
                    CGContextAddLineToPoint(c, 17, 26);
                    CGContextClosePath(c);
                    CGContextMoveToPoint(c, 21.5, 13.5);
                    CGContextAddLineToPoint(c, 25.5, 17.5);
                    CGContextMoveToPoint(c, 10, 29.5);
                    CGContextAddLineToPoint(c, 28, 29.5);
                    CGContextStrokePath(c);
                  }});
  return list;
}

// The catalog panel's tabs, contents marks and lock, and the image
// browser's shadow and title button.
std::vector<Picture> CatalogPictures() {
  std::vector<Picture> list;
  auto stroke = [](const CGContextRef& c, const Ref<UIColor>& color, CGFloat width) {
    CGContextSetStrokeColorWithColor(c, color->CGColor());
    CGContextSetLineWidth(c, width);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextSetLineJoin(c, kCGLineJoinRound);
  };
  auto tab = [&](const std::string& name, int kind, Ref<UIColor> color) {
    list.push_back({name, CGSizeMake(30, 30), [=](const CGContextRef& c, CGSize) {
                      stroke(c, color, 1.6);
                      if (kind == 0) {  // lines of a list
                        for (CGFloat y : {9.0, 15.0, 21.0}) {
                          CGContextMoveToPoint(c, 8, y);
                          CGContextAddLineToPoint(c, 22, y);
                        }
                      } else if (kind == 1) {  // a ribbon
                        CGContextMoveToPoint(c, 10, 7);
                        CGContextAddLineToPoint(c, 20, 7);
                        CGContextAddLineToPoint(c, 20, 23);
                        CGContextAddLineToPoint(c, 15, 19);
                        CGContextAddLineToPoint(c, 10, 23);
                        CGContextClosePath(c);
                      } else {  // a pen over a line
                        CGContextMoveToPoint(c, 9, 21);
                        CGContextAddLineToPoint(c, 19, 9);
                        CGContextAddLineToPoint(c, 22, 12);
                        CGContextAddLineToPoint(c, 12, 24);
                        CGContextClosePath(c);
                      }
                      CGContextStrokePath(c);
                    }});
  };
  const Ref<UIColor> grey = Rgb(153, 153, 153), orange = Rgb(255, 101, 24);
  tab("v3_yuedu_catalog_normal", 0, grey);
  tab("v3_yuedu_catalog_selected", 0, orange);
  tab("v3_yuedu_bookmark_normal", 1, grey);
  tab("v3_yuedu_bookmark_selected", 1, orange);
  tab("v3_yuedu_note_normal", 2, grey);
  tab("v3_yuedu_note_selected", 2, orange);
  list.push_back({"v3_yuedu_circle", CGSizeMake(24, 24), [=](const CGContextRef& c, CGSize) {
                    CGContextSetFillColorWithColor(c, grey->CGColor());
                    CGContextFillEllipseInRect(c, CGRectMake(10, 10, 4, 4));
                  }});
  auto arrow = [&](const char* name, bool open) {
    list.push_back({name, CGSizeMake(24, 24), [=](const CGContextRef& c, CGSize) {
                      stroke(c, grey, 1.5);
                      if (open) {
                        CGContextMoveToPoint(c, 8, 10);
                        CGContextAddLineToPoint(c, 12, 14);
                        CGContextAddLineToPoint(c, 16, 10);
                      } else {
                        CGContextMoveToPoint(c, 10, 8);
                        CGContextAddLineToPoint(c, 14, 12);
                        CGContextAddLineToPoint(c, 10, 16);
                      }
                      CGContextStrokePath(c);
                    }});
  };
  arrow("v3_yuedu_expand_close", false);
  arrow("v3_yuedu_expand_open", true);
  list.push_back({"v3_yuedu_lock", CGSizeMake(20, 20), [=](const CGContextRef& c, CGSize) {
                    FillRounded(c, CGRectMake(5, 9, 10, 8), 1.5, grey);
                    stroke(c, grey, 1.4);
                    CGContextAddArc(c, 10, 9, 3, M_PI, 0, 0);
                    CGContextStrokePath(c);
                  }});
  auto shadow = [&](const char* name, CGFloat reach, double alpha) {
    list.push_back({name, CGSizeMake(40, 40), [=](const CGContextRef& c, CGSize s) {
                      CGContextSetShadowWithColor(c, CGSizeMake(0, 0), reach, Rgb(0, 0, 0, alpha)->CGColor());
                      CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
                      const CGRect inner = CGRectInset(CGRectMake(0, 0, s.width, s.height), 19, 19);
                      CGContextFillRect(c, inner);
                      // Only the shadow shows: the image lies under the middle.
                      CGContextClearRect(c, inner);
                    }});
  };
  shadow("shadow_normal", 8, 0.35);
  shadow("shadow_pressed", 16, 0.5);
  auto expand = [&](const char* name, double alpha) {
    list.push_back({name, CGSizeMake(36, 36), [=](const CGContextRef& c, CGSize s) {
                      CGContextSetFillColorWithColor(c, Rgb(0, 0, 0, alpha)->CGColor());
                      CGContextFillEllipseInRect(c, CGRectMake(0, 0, s.width, s.height));
                      stroke(c, UIColor::whiteColor(), 2);
                      CGContextMoveToPoint(c, 11, 20);
                      CGContextAddLineToPoint(c, 18, 14);
                      CGContextAddLineToPoint(c, 25, 20);
                      CGContextStrokePath(c);
                    }});
  };
  expand("button_picview_open", 0.5);
  expand("button_picview_open_pressed", 0.7);
  return list;
}

// The image viewers: title bar buttons and ground, callout badges, ring and
// bubble, the image-block strip's buttons and the spread icon.
std::vector<Picture> ViewerPictures() {
  std::vector<Picture> list;
  auto chevron = [](const CGContextRef& c, CGSize s, const Ref<UIColor>& color, double dir) {
    // dir 1 points right, -1 left.
    CGContextSetStrokeColorWithColor(c, color->CGColor());
    CGContextSetLineWidth(c, 2);
    CGContextSetLineCap(c, kCGLineCapRound);
    const double mx = s.width / 2, my = s.height / 2;
    CGContextMoveToPoint(c, mx - 3 * dir, my - 6);
    CGContextAddLineToPoint(c, mx + 3 * dir, my);
    CGContextAddLineToPoint(c, mx - 3 * dir, my + 6);
    CGContextStrokePath(c);
  };
  for (bool pressed : {false, true}) {
    const Ref<UIColor> ink = pressed ? Rgb(200, 200, 200) : Rgb(255, 255, 255);
    list.push_back({pressed ? "button_picview_share_pressed" : "button_picview_share", CGSizeMake(30, 30),
                    [ink](const CGContextRef& c, CGSize) {
                      CGContextSetStrokeColorWithColor(c, ink->CGColor());
                      CGContextSetLineWidth(c, 1.6);
                      CGContextStrokeRect(c, CGRectMake(8, 13, 14, 11));
                      CGContextMoveToPoint(c, 15, 18);
                      CGContextAddLineToPoint(c, 15, 5);
                      CGContextMoveToPoint(c, 11, 9);
                      CGContextAddLineToPoint(c, 15, 5);
                      CGContextAddLineToPoint(c, 19, 9);
                      CGContextStrokePath(c);
                    }});
    list.push_back({pressed ? "button_picview_close_pressed" : "button_picview_close", CGSizeMake(30, 30),
                    [ink](const CGContextRef& c, CGSize) {
                      CGContextSetStrokeColorWithColor(c, ink->CGColor());
                      CGContextSetLineWidth(c, 2);
                      CGContextSetLineCap(c, kCGLineCapRound);
                      CGContextMoveToPoint(c, 9, 12);
                      CGContextAddLineToPoint(c, 15, 18);
                      CGContextAddLineToPoint(c, 21, 12);
                      CGContextStrokePath(c);
                    }});
  }
  list.push_back({"pic_viewbg_text", CGSizeMake(8, 8), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, Rgb(0, 0, 0, 0.65)->CGColor());
                    CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
                  }});
  list.push_back({"pic_viewbg_text_shadow", CGSizeMake(8, 6), [](const CGContextRef& c, CGSize s) {
                    for (int i = 0; i < 6; ++i) {
                      CGContextSetFillColorWithColor(c, Rgb(0, 0, 0, 0.1 * (i + 1))->CGColor());
                      CGContextFillRect(c, CGRectMake(0, i, s.width, 1));
                    }
                  }});
  auto badge = [](const CGContextRef& c, CGSize s) {
    CGContextSetFillColorWithColor(c, Rgb(237, 108, 0)->CGColor());
    CGContextFillEllipseInRect(c, CGRectInset(CGRectMake(0, 0, s.width, s.height), 1, 1));
    CGContextSetStrokeColorWithColor(c, Rgb(255, 255, 255)->CGColor());
    CGContextSetLineWidth(c, 1);
    CGContextStrokeEllipseInRect(c, CGRectInset(CGRectMake(0, 0, s.width, s.height), 1.5, 1.5));
  };
  list.push_back({"v3_yuedu_imageblock_number_thumb_normal", CGSizeMake(16, 16), badge});
  list.push_back({"v3_yuedu_imageblock_number_normal", CGSizeMake(24, 24), badge});
  list.push_back({"v3_yuedu_imageblock_circle", CGSizeMake(24, 24),
                  [](const CGContextRef& c, CGSize s) { Ring(c, s, Rgb(237, 108, 0), 1, false); }});
  // Pointer at the bottom middle: the bubble sits above its target.
  list.push_back({"v3_yuedu_imageblock_titlebg", CGSizeMake(40, 30), [](const CGContextRef& c, CGSize s) {
                    FillRounded(c, CGRectMake(0, 0, s.width, s.height - 5), 4, Rgb(40, 40, 40, 0.9));
                    CGContextSetFillColorWithColor(c, Rgb(40, 40, 40, 0.9)->CGColor());
                    CGContextMoveToPoint(c, s.width / 2 - 5, s.height - 5);
                    CGContextAddLineToPoint(c, s.width / 2, s.height);
                    CGContextAddLineToPoint(c, s.width / 2 + 5, s.height - 5);
                    CGContextFillPath(c);
                  }});
  for (bool white : {false, true}) {
    const std::string tail = white ? "_white" : "";
    const Ref<UIColor> ink = white ? Rgb(255, 255, 255) : Rgb(120, 120, 120);
    const Ref<UIColor> deep = white ? Rgb(255, 160, 90) : Rgb(237, 108, 0);
    for (bool pressed : {false, true}) {
      const Ref<UIColor> color = pressed ? deep : ink;
      const std::string state = pressed ? "_pressed" : "_normal";
      list.push_back({"v3_yuedu_imageblock_left" + state + tail, CGSizeMake(30, 30),
                      [chevron, color](const CGContextRef& c, CGSize s) { chevron(c, s, color, -1); }});
      list.push_back({"v3_yuedu_imageblock_right" + state + tail, CGSizeMake(30, 30),
                      [chevron, color](const CGContextRef& c, CGSize s) { chevron(c, s, color, 1); }});
      list.push_back({"v3_yuedu_imageblock_init" + state + tail, CGSizeMake(30, 30),
                      [color](const CGContextRef& c, CGSize) {
                        CGContextSetStrokeColorWithColor(c, color->CGColor());
                        CGContextSetLineWidth(c, 1.5);
                        CGContextStrokeRect(c, CGRectMake(8.5, 9.5, 13, 11));
                        CGContextMoveToPoint(c, 10, 19);
                        CGContextAddLineToPoint(c, 14, 14);
                        CGContextAddLineToPoint(c, 17, 17);
                        CGContextAddLineToPoint(c, 20, 13);
                        CGContextStrokePath(c);
                      }});
    }
    for (const char* state : {"_normal", "_selected", "_pressed"}) {
      const bool on = std::string(state) != "_normal";
      const Ref<UIColor> ring = on ? deep : ink;
      list.push_back({"v3_yuedu_imageblock_btn" + std::string(state) + tail, CGSizeMake(30, 30),
                      [ring, on](const CGContextRef& c, CGSize s) { Ring(c, s, ring, 2, on); }});
    }
  }
  list.push_back({"v3_yuedu_spreadimage_normal", CGSizeMake(24, 24), [](const CGContextRef& c, CGSize s) {
                    FillRounded(c, CGRectMake(0, 0, s.width, s.height), 4, Rgb(0, 0, 0, 0.5));
                    CGContextSetStrokeColorWithColor(c, Rgb(255, 255, 255)->CGColor());
                    CGContextSetLineWidth(c, 1.3);
                    CGContextStrokeRect(c, CGRectMake(4.5, 6.5, 7, 11));
                    CGContextStrokeRect(c, CGRectMake(12.5, 6.5, 7, 11));
                  }});
  return list;
}


// The report panel's check buttons and the selection handles' knob.
std::vector<Picture> CorrectionPictures() {
  std::vector<Picture> list;
  list.push_back({"check_off_normal", CGSizeMake(20, 30),
                  [](const CGContextRef& c, CGSize s) { Panel(c, s, 4, Rgb(255, 255, 255), Rgb(200, 200, 200)); }});
  list.push_back({"check_off_pressed", CGSizeMake(20, 30),
                  [](const CGContextRef& c, CGSize s) { Panel(c, s, 4, Rgb(232, 232, 232), Rgb(190, 190, 190)); }});
  list.push_back({"check_on_normal", CGSizeMake(20, 30),
                  [](const CGContextRef& c, CGSize s) { Panel(c, s, 4, Rgb(255, 101, 24), Rgb(230, 88, 18)); }});
  list.push_back({"reading_select_roll", CGSizeMake(12, 12),
                  [](const CGContextRef& c, CGSize s) { Ring(c, s, Rgb(158, 124, 97), 1, true); }});
  return list;
}

// The reader's top bar and its "more" and page-layout panels: line icons
// drawn in white, the chosen ones in the app's orange.
std::vector<Picture> ReaderMenuPictures() {
  std::vector<Picture> list;
  const auto white = Rgb(255, 255, 255), orange = Rgb(255, 101, 24);
  using Strokes = std::function<void(const CGContextRef&, CGSize)>;
  auto icon = [&](const std::string& name, CGSize size, const Ref<UIColor>& color, Strokes strokes) {
    list.push_back({name, size, [color, strokes](const CGContextRef& c, CGSize s) {
                      CGContextSetStrokeColorWithColor(c, color->CGColor());
                      CGContextSetFillColorWithColor(c, color->CGColor());
                      CGContextSetLineWidth(c, 1.5);
                      strokes(c, s);
                    }});
  };
  auto line = [](const CGContextRef& c, std::initializer_list<CGPoint> pts) {
    bool first = true;
    for (auto p : pts) {
      if (first) CGContextMoveToPoint(c, p.x, p.y);
      else CGContextAddLineToPoint(c, p.x, p.y);
      first = false;
    }
    CGContextStrokePath(c);
  };
  const CGSize bar = CGSizeMake(30, 30), row = CGSizeMake(20, 20);
  icon("v3_reading_menu_back_normal", bar, white, [=](const CGContextRef& c, CGSize) {
    line(c, {{19, 7}, {11, 15}, {19, 23}});
  });
  icon("v3_reading_menu_search_normal", bar, white, [=](const CGContextRef& c, CGSize) {
    CGContextStrokeEllipseInRect(c, CGRectMake(8, 8, 11, 11));
    line(c, {{17.5, 17.5}, {23, 23}});
  });
  icon("v3_reading_menu_buy_normal", bar, white, [=](const CGContextRef& c, CGSize) {
    line(c, {{6, 8}, {9, 8}, {12, 19}, {22, 19}, {24, 11}, {10, 11}});
    CGContextFillEllipseInRect(c, CGRectMake(12, 21, 3, 3));
    CGContextFillEllipseInRect(c, CGRectMake(19, 21, 3, 3));
  });
  icon("v3_reading_menu_download_normal", bar, white, [=](const CGContextRef& c, CGSize) {
    line(c, {{15, 6}, {15, 19}});
    line(c, {{10, 14}, {15, 19}, {20, 14}});
    line(c, {{8, 23}, {22, 23}});
  });
  icon("v3_reading_menu_evaluation", bar, white, [=](const CGContextRef& c, CGSize) {
    CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(6, 7, 18, 13), 3)->CGPath());
    CGContextStrokePath(c);
    line(c, {{11, 20}, {10, 25}, {15, 20}});
  });
  auto bookmark = [=](const CGContextRef& c, CGSize) { line(c, {{5, 3}, {5, 17}, {10, 13}, {15, 17}, {15, 3}, {5, 3}}); };
  icon("v3_yuedu_button_bookmark", row, white, bookmark);
  icon("v3_yuedu_button_bookmark_selected", row, orange, bookmark);
  icon("v3_yuedu_button_langdu", row, white, [=](const CGContextRef& c, CGSize) {
    line(c, {{3, 8}, {7, 8}, {12, 4}, {12, 16}, {7, 12}, {3, 12}, {3, 8}});
    line(c, {{15, 7}, {17, 10}, {15, 13}});
  });
  icon("v3_yuedu_button_share", row, white, [=](const CGContextRef& c, CGSize) {
    line(c, {{7, 7}, {4, 7}, {4, 17}, {16, 17}, {16, 7}, {13, 7}});
    line(c, {{10, 13}, {10, 2}});
    line(c, {{6.5, 5.5}, {10, 2}, {13.5, 5.5}});
  });
  icon("v3_yuedu_button_setting", row, white, [=](const CGContextRef& c, CGSize) {
    CGContextStrokeEllipseInRect(c, CGRectMake(4, 4, 12, 12));
    CGContextFillEllipseInRect(c, CGRectMake(8, 8, 4, 4));
  });
  icon("reading_toolbar_autopay", row, white, [=](const CGContextRef& c, CGSize) {
    CGContextStrokeEllipseInRect(c, CGRectMake(3, 3, 14, 14));
    line(c, {{10, 6}, {10, 14}});
    line(c, {{7, 9}, {13, 9}});
  });
  for (const auto& [name, color] : {std::pair{std::string(""), white}, std::pair{std::string("_pressed"), orange}}) {
    icon("v3_yuedu_shiyingpingmu" + name, row, color, [=](const CGContextRef& c, CGSize) {
      CGContextStrokeRect(c, CGRectMake(5, 2, 10, 16));
    });
    icon("v3_yuedu_shiyingkuandu" + name, row, color, [=](const CGContextRef& c, CGSize) {
      CGContextStrokeRect(c, CGRectMake(2, 4, 16, 12));
      line(c, {{5, 10}, {15, 10}});
    });
    icon("v3_yuedu_shuangye" + name, row, color, [=](const CGContextRef& c, CGSize) {
      CGContextStrokeRect(c, CGRectMake(2, 4, 7.5, 12));
      CGContextStrokeRect(c, CGRectMake(10.5, 4, 7.5, 12));
    });
  }
  // Help overlays: zone icons, the finger and the gesture pictures.
  const auto blue = Rgb(38, 164, 237);
  icon("intro_read01_left", CGSizeMake(41, 41), white, [=](const CGContextRef& c, CGSize) {
    CGContextStrokeEllipseInRect(c, CGRectMake(4, 4, 33, 33));
    line(c, {{23, 12}, {15, 20.5}, {23, 29}});
  });
  icon("intro_read01_right", CGSizeMake(41, 41), white, [=](const CGContextRef& c, CGSize) {
    CGContextStrokeEllipseInRect(c, CGRectMake(4, 4, 33, 33));
    line(c, {{18, 12}, {26, 20.5}, {18, 29}});
  });
  icon("intro_read01_menu", CGSizeMake(41, 41), white, [=](const CGContextRef& c, CGSize) {
    CGContextStrokeEllipseInRect(c, CGRectMake(4, 4, 33, 33));
    for (double y : {14.0, 20.5, 27.0}) line(c, {{13, y}, {28, y}});
  });
  auto finger = [=](const CGContextRef& c, double x, double y) {
    CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(x, y, 10, 24), 5)->CGPath());
    CGContextStrokePath(c);
  };
  icon("intro_read01_finger", CGSizeMake(40, 40), blue, [=](const CGContextRef& c, CGSize) { finger(c, 15, 8); });
  icon("intro_2finger_right", CGSizeMake(44, 44), white, [=](const CGContextRef& c, CGSize) {
    finger(c, 8, 6);
    finger(c, 20, 6);
    line(c, {{8, 36}, {36, 36}});
    line(c, {{31, 31}, {36, 36}, {31, 41}});
  });
  icon("intro_2finger_updown", CGSizeMake(44, 44), white, [=](const CGContextRef& c, CGSize) {
    finger(c, 6, 10);
    finger(c, 18, 10);
    line(c, {{36, 6}, {36, 38}});
    line(c, {{32, 10}, {36, 6}, {40, 10}});
    line(c, {{32, 34}, {36, 38}, {40, 34}});
  });
  icon("intro_finger_down", CGSizeMake(44, 44), white, [=](const CGContextRef& c, CGSize) {
    finger(c, 10, 4);
    line(c, {{32, 6}, {32, 38}});
    line(c, {{28, 34}, {32, 38}, {36, 34}});
  });
  icon("intro_finger_double_click", CGSizeMake(44, 44), white, [=](const CGContextRef& c, CGSize) {
    finger(c, 17, 14);
    CGContextStrokeEllipseInRect(c, CGRectMake(12, 4, 20, 20));
    CGContextStrokeEllipseInRect(c, CGRectMake(7, -1, 30, 30));
  });
  // The catalog's bookmark mark and its empty-list picture.
  icon("v3_yuedu_bookmark_mark", CGSizeMake(12, 16), orange, [=](const CGContextRef& c, CGSize) {
    CGContextMoveToPoint(c, 1, 0);
    CGContextAddLineToPoint(c, 11, 0);
    CGContextAddLineToPoint(c, 11, 16);
    CGContextAddLineToPoint(c, 6, 12);
    CGContextAddLineToPoint(c, 1, 16);
    CGContextFillPath(c);
  });
  icon("bookmark_none", CGSizeMake(60, 80), Rgb(198, 189, 181), [=](const CGContextRef& c, CGSize) {
    CGContextSetLineWidth(c, 2);
    line(c, {{10, 4}, {50, 4}, {50, 76}, {30, 60}, {10, 76}, {10, 4}});
  });
  // The comments page's empty score star.
  icon("reading_comment_star_empty", CGSizeMake(32, 32), Rgb(255, 181, 24), [=](const CGContextRef& c, CGSize) {
    const double cx = 16, cy = 17, outer = 13, inner = 5.5;
    for (int i = 0; i < 10; ++i) {
      double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? inner : outer;
      double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
      if (i == 0) CGContextMoveToPoint(c, x, y);
      else CGContextAddLineToPoint(c, x, y);
    }
    CGContextClosePath(c);
    CGContextStrokePath(c);
  });
  icon("more_icon", CGSizeMake(8, 14), white, [=](const CGContextRef& c, CGSize) { line(c, {{1, 1}, {7, 7}, {1, 13}}); });
  const auto grey = Rgb(153, 153, 153);
  icon("v3_check_box", CGSizeMake(20, 20), grey, [=](const CGContextRef& c, CGSize) {
    CGContextStrokeEllipseInRect(c, CGRectMake(2, 2, 16, 16));
  });
  icon("v3_check_box_pressed", CGSizeMake(20, 20), orange, [=](const CGContextRef& c, CGSize) {
    CGContextFillEllipseInRect(c, CGRectMake(2, 2, 16, 16));
    CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
    line(c, {{6, 10}, {9, 13}, {14, 7}});
  });
  // The page's bookmark ribbon, and the paler one a pull shows before it takes.
  for (const auto& [name, colour] : {std::pair{"reading_bookmark", orange}, std::pair{"reading_bookmark_pulled", Rgb(246, 178, 120)}})
    icon(name, CGSizeMake(14, 36), colour, [=](const CGContextRef& c, CGSize) {
      CGContextMoveToPoint(c, 0, 0);
      CGContextAddLineToPoint(c, 14, 0);
      CGContextAddLineToPoint(c, 14, 36);
      CGContextAddLineToPoint(c, 7, 30);
      CGContextAddLineToPoint(c, 0, 36);
      CGContextFillPath(c);
    });
  return list;
}

// The notes screens: share, delete and export marks, and the open arrow.
std::vector<Picture> NotePictures() {
  const auto grey = Rgb(153, 153, 153);
  std::vector<Picture> list;
  list.push_back({"v4_common_share", CGSizeMake(18, 18), [grey](const CGContextRef& c, CGSize s) {
    CGContextSetStrokeColorWithColor(c, grey->CGColor());
    CGContextSetLineWidth(c, 1.5);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextMoveToPoint(c, s.width / 2, 2);
    CGContextAddLineToPoint(c, s.width / 2, s.height - 6);
    CGContextMoveToPoint(c, s.width / 2 - 4, 6);
    CGContextAddLineToPoint(c, s.width / 2, 2);
    CGContextAddLineToPoint(c, s.width / 2 + 4, 6);
    CGContextMoveToPoint(c, 3, s.height - 8);
    CGContextAddLineToPoint(c, 3, s.height - 2);
    CGContextAddLineToPoint(c, s.width - 3, s.height - 2);
    CGContextAddLineToPoint(c, s.width - 3, s.height - 8);
    CGContextStrokePath(c);
  }});
  list.push_back({"v4_common_delete", CGSizeMake(18, 18), [grey](const CGContextRef& c, CGSize s) {
    CGContextSetStrokeColorWithColor(c, grey->CGColor());
    CGContextSetLineWidth(c, 1.5);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextMoveToPoint(c, 2, 4);
    CGContextAddLineToPoint(c, s.width - 2, 4);
    CGContextMoveToPoint(c, 7, 2);
    CGContextAddLineToPoint(c, s.width - 7, 2);
    CGContextMoveToPoint(c, 4, 4);
    CGContextAddLineToPoint(c, 5, s.height - 2);
    CGContextAddLineToPoint(c, s.width - 5, s.height - 2);
    CGContextAddLineToPoint(c, s.width - 4, 4);
    CGContextStrokePath(c);
  }});
  list.push_back({"common_export", CGSizeMake(18, 18), [grey](const CGContextRef& c, CGSize s) {
    CGContextSetStrokeColorWithColor(c, grey->CGColor());
    CGContextSetLineWidth(c, 1.5);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextStrokeRect(c, CGRectMake(2, 6, s.width - 8, s.height - 8));
    CGContextMoveToPoint(c, 8, 10);
    CGContextAddLineToPoint(c, s.width - 2, 2);
    CGContextMoveToPoint(c, s.width - 7, 2);
    CGContextAddLineToPoint(c, s.width - 2, 2);
    CGContextAddLineToPoint(c, s.width - 2, 7);
    CGContextStrokePath(c);
  }});
  list.push_back({"common_arrow_right_white", CGSizeMake(8, 14), [](const CGContextRef& c, CGSize s) {
    CGContextSetStrokeColorWithColor(c, Rgb(255, 255, 255)->CGColor());
    CGContextSetLineWidth(c, 1.5);
    CGContextMoveToPoint(c, 1, 1);
    CGContextAddLineToPoint(c, s.width - 1, s.height / 2);
    CGContextAddLineToPoint(c, 1, s.height - 1);
    CGContextStrokePath(c);
  }});
  return list;
}

// The shelf screen's corner buttons.
std::vector<Picture> ShelfScreenPictures() {
  std::vector<Picture> list;
  list.push_back({"v4_bookshelf_menu_bg", CGSizeMake(57, 57), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, Rgb(0, 0, 0, 0.12)->CGColor());
                    CGContextFillEllipseInRect(c, CGRectMake(2, 3, s.width - 4, s.height - 4));
                    CGContextSetFillColorWithColor(c, Rgb(114, 173, 216)->CGColor());
                    CGContextFillEllipseInRect(c, CGRectMake(2, 1, s.width - 4, s.height - 4));
                  }});
  list.push_back({"v4_bookshelf_menu_arrow", CGSizeMake(20, 12), [](const CGContextRef& c, CGSize s) {
                    CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
                    CGContextSetLineWidth(c, 3);
                    CGContextMoveToPoint(c, 2, s.height - 2);
                    CGContextAddLineToPoint(c, s.width / 2, 2);
                    CGContextAddLineToPoint(c, s.width - 2, s.height - 2);
                    CGContextStrokePath(c);
                  }});
  list.push_back({"v4_bookshelf_night_off", CGSizeMake(57, 57), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, Rgb(52, 58, 70)->CGColor());
                    CGContextFillEllipseInRect(c, CGRectMake(2, 2, s.width - 4, s.height - 4));
                    CGContextSetFillColorWithColor(c, Rgb(255, 214, 102)->CGColor());
                    CGContextFillEllipseInRect(c, CGRectMake(17, 15, 24, 24));
                    CGContextSetFillColorWithColor(c, Rgb(52, 58, 70)->CGColor());
                    CGContextFillEllipseInRect(c, CGRectMake(25, 11, 22, 22));
                  }});
  return list;
}

// The style panel's minus and plus, the layout badge's arrows and the
// trimming menu's cancel and done marks.
std::vector<Picture> PanelPictures() {
  std::vector<Picture> list;
  auto stroke = [](const CGContextRef& c, double width) {
    CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
    CGContextSetLineWidth(c, width);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextSetLineJoin(c, kCGLineJoinRound);
  };
  list.push_back({"v3_yuedu_decre", CGSizeMake(16, 16), [=](const CGContextRef& c, CGSize s) {
                    stroke(c, 2);
                    CGContextMoveToPoint(c, 2, s.height / 2);
                    CGContextAddLineToPoint(c, s.width - 2, s.height / 2);
                    CGContextStrokePath(c);
                  }});
  list.push_back({"v3_yuedu_plus", CGSizeMake(16, 16), [=](const CGContextRef& c, CGSize s) {
                    stroke(c, 2);
                    CGContextMoveToPoint(c, 2, s.height / 2);
                    CGContextAddLineToPoint(c, s.width - 2, s.height / 2);
                    CGContextMoveToPoint(c, s.width / 2, 2);
                    CGContextAddLineToPoint(c, s.width / 2, s.height - 2);
                    CGContextStrokePath(c);
                  }});
  // Chevrons: (x, y) of the three points in fractions of the picture.
  auto chevron = [=](double x0, double y0, double x1, double y1, double x2, double y2) {
    return [=](const CGContextRef& c, CGSize s) {
      stroke(c, 2.5);
      CGContextMoveToPoint(c, x0 * s.width, y0 * s.height);
      CGContextAddLineToPoint(c, x1 * s.width, y1 * s.height);
      CGContextAddLineToPoint(c, x2 * s.width, y2 * s.height);
      CGContextStrokePath(c);
    };
  };
  list.push_back({"pagearrow_up", CGSizeMake(20, 12), chevron(0.1, 0.85, 0.5, 0.15, 0.9, 0.85)});
  list.push_back({"pagearrow_down", CGSizeMake(20, 12), chevron(0.1, 0.15, 0.5, 0.85, 0.9, 0.15)});
  list.push_back({"pagearrow_left", CGSizeMake(12, 20), chevron(0.85, 0.1, 0.15, 0.5, 0.85, 0.9)});
  list.push_back({"pagearrow_right", CGSizeMake(12, 20), chevron(0.15, 0.1, 0.85, 0.5, 0.15, 0.9)});
  list.push_back({"v3_yuedu_qiebianquxiao", CGSizeMake(16, 16), [=](const CGContextRef& c, CGSize s) {
                    stroke(c, 2);
                    CGContextMoveToPoint(c, 3, 3);
                    CGContextAddLineToPoint(c, s.width - 3, s.height - 3);
                    CGContextMoveToPoint(c, s.width - 3, 3);
                    CGContextAddLineToPoint(c, 3, s.height - 3);
                    CGContextStrokePath(c);
                  }});
  list.push_back({"v3_yuedu_qiebianqueding", CGSizeMake(18, 16), [=](const CGContextRef& c, CGSize s) {
                    stroke(c, 2);
                    CGContextMoveToPoint(c, 2, s.height / 2);
                    CGContextAddLineToPoint(c, 7, s.height - 3);
                    CGContextAddLineToPoint(c, s.width - 2, 3);
                    CGContextStrokePath(c);
                  }});
  return list;
}

// The reader's panels: the selection menu's arrows and icons, the note
// popup's paper, the search box's icons and the search toolbar.
std::vector<Picture> SelectionPanelPictures() {
  std::vector<Picture> list;
  auto stroke = [](const CGContextRef& c, const Ref<UIColor>& color, CGFloat width) {
    CGContextSetStrokeColorWithColor(c, color->CGColor());
    CGContextSetLineWidth(c, width);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextSetLineJoin(c, kCGLineJoinRound);
  };
  auto chevron = [stroke](bool left, const Ref<UIColor>& color) {
    return [stroke, left, color](const CGContextRef& c, CGSize s) {
      stroke(c, color, 2);
      const CGFloat a = left ? s.width - 4 : 4, b = left ? 4 : s.width - 4;
      CGContextMoveToPoint(c, a, 3);
      CGContextAddLineToPoint(c, b, s.height / 2);
      CGContextAddLineToPoint(c, a, s.height - 3);
      CGContextStrokePath(c);
    };
  };
  list.push_back({"v3_reading_selection_goto_left", CGSizeMake(12, 20), chevron(true, UIColor::whiteColor())});
  list.push_back({"v3_reading_selection_goto_right", CGSizeMake(12, 20), chevron(false, UIColor::whiteColor())});
  list.push_back({"v3_reading_selection_toline", CGSizeMake(18, 18), [stroke](const CGContextRef& c, CGSize s) {
    // A pen over a line; tinted with the highlight colour when shown.
    stroke(c, UIColor::whiteColor(), 2);
    CGContextMoveToPoint(c, 4, s.height - 6);
    CGContextAddLineToPoint(c, s.width - 5, 3);
    CGContextStrokePath(c);
    CGContextMoveToPoint(c, 2, s.height - 2);
    CGContextAddLineToPoint(c, s.width - 2, s.height - 2);
    CGContextStrokePath(c);
  }});
  list.push_back({"v3_color_circle", CGSizeMake(34, 34), [stroke](const CGContextRef& c, CGSize s) {
    stroke(c, UIColor::whiteColor(), 1.5);
    CGContextStrokeEllipseInRect(c, CGRectInset(CGRectMake(0, 0, s.width, s.height), 2.5, 2.5));
  }});
  list.push_back({"v3_dict_setting", CGSizeMake(18, 18), [stroke](const CGContextRef& c, CGSize s) {
    stroke(c, Rgb(200, 200, 200), 1.5);
    for (int i = 0; i < 3; ++i) {
      const CGFloat y = 4 + i * 5, knob = i == 1 ? 11 : 6;
      CGContextMoveToPoint(c, 2, y);
      CGContextAddLineToPoint(c, s.width - 2, y);
      CGContextStrokePath(c);
      CGContextSetFillColorWithColor(c, Rgb(200, 200, 200)->CGColor());
      CGContextFillEllipseInRect(c, CGRectMake(knob - 2, y - 2, 4, 4));
    }
  }});
  list.push_back({"v3_dict_pronounce", CGSizeMake(18, 18), [stroke](const CGContextRef& c, CGSize s) {
    // A loudspeaker with two sound arcs.
    CGContextSetFillColorWithColor(c, Rgb(200, 200, 200)->CGColor());
    CGContextMoveToPoint(c, 2, 6);
    CGContextAddLineToPoint(c, 5, 6);
    CGContextAddLineToPoint(c, 9, 2);
    CGContextAddLineToPoint(c, 9, s.height - 2);
    CGContextAddLineToPoint(c, 5, s.height - 6);
    CGContextAddLineToPoint(c, 2, s.height - 6);
    CGContextClosePath(c);
    CGContextFillPath(c);
    stroke(c, Rgb(200, 200, 200), 1.5);
    for (CGFloat r : {3.5, 6.5}) {
      CGContextAddArc(c, 9, s.height / 2, r, -0.9, 0.9, 0);
      CGContextStrokePath(c);
    }
  }});
  list.push_back({"bg_notes", CGSizeMake(24, 24),
                  [](const CGContextRef& c, CGSize s) { Panel(c, s, 6, Rgb(250, 243, 226), Rgb(158, 126, 88)); }});
  list.push_back({"v3_yuedu_sousuo", CGSizeMake(16, 16), [stroke](const CGContextRef& c, CGSize s) {
    stroke(c, Rgb(120, 120, 120), 1.5);
    CGContextStrokeEllipseInRect(c, CGRectMake(2, 2, 9, 9));
    CGContextMoveToPoint(c, 10, 10);
    CGContextAddLineToPoint(c, s.width - 2, s.height - 2);
    CGContextStrokePath(c);
  }});
  list.push_back({"v3_yuedu_quxiaosousuo", CGSizeMake(18, 18), [stroke](const CGContextRef& c, CGSize s) {
    CGContextSetFillColorWithColor(c, Rgb(150, 150, 150)->CGColor());
    CGContextFillEllipseInRect(c, CGRectMake(1, 1, s.width - 2, s.height - 2));
    stroke(c, UIColor::whiteColor(), 1.5);
    CGContextMoveToPoint(c, 6, 6);
    CGContextAddLineToPoint(c, s.width - 6, s.height - 6);
    CGContextMoveToPoint(c, s.width - 6, 6);
    CGContextAddLineToPoint(c, 6, s.height - 6);
    CGContextStrokePath(c);
  }});
  list.push_back({"v3_search_toolbar_previous", CGSizeMake(14, 22), chevron(true, UIColor::whiteColor())});
  list.push_back({"v3_search_toolbar_next", CGSizeMake(14, 22), chevron(false, UIColor::whiteColor())});
  list.push_back({"v3_search_toolbar_search", CGSizeMake(22, 22), [stroke](const CGContextRef& c, CGSize s) {
    stroke(c, UIColor::whiteColor(), 2);
    CGContextStrokeEllipseInRect(c, CGRectMake(3, 3, 12, 12));
    CGContextMoveToPoint(c, 14, 14);
    CGContextAddLineToPoint(c, s.width - 3, s.height - 3);
    CGContextStrokePath(c);
  }});
  return list;
}

// The closing book's frames and the options panel's line spacing marks.
std::vector<Picture> AutoPageAndWidgetPictures() {
  std::vector<Picture> list;
  for (int frame = 1; frame <= 48; ++frame) {
    char name[16];
    std::snprintf(name, sizeof name, "p%04d", frame);
    list.push_back({name, CGSizeMake(60, 40), [frame](const CGContextRef& c, CGSize s) {
                      // A cover closing over its pages: the cover narrows as the frames run.
                      double t = (frame - 1) / 47.0;
                      CGContextSetFillColorWithColor(c, Rgb(240, 236, 226)->CGColor());
                      CGContextFillRect(c, CGRectMake(s.width / 2, 4, s.width / 2 - 4, s.height - 8));
                      double w = (s.width / 2 - 4) * (1 - 2 * t);
                      CGContextSetFillColorWithColor(c, Rgb(150, 104, 42)->CGColor());
                      CGContextFillRect(c, CGRectMake(s.width / 2 + std::min(0.0, w), 4, std::fabs(w) + 1, s.height - 8));
                    }});
  }
  const double gaps[3] = {6, 4, 8};
  for (int i = 0; i < 3; ++i) {
    double gap = gaps[i];
    list.push_back({"v3_yuedu_paiban" + std::to_string(i + 1), CGSizeMake(24, 24), [gap](const CGContextRef& c, CGSize s) {
                      CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
                      double h = 2, total = 3 * h + 2 * gap, y = (s.height - total) / 2;
                      for (int line = 0; line < 3; ++line) CGContextFillRect(c, CGRectMake(4, y + line * (h + gap), s.width - 8, h));
                    }});
  }
  return list;
}


// The app's mark: an open book on a rounded tile (the about page's logo and
// the stand-in page of a book opening without its last picture).
std::vector<Picture> AppMarkPictures() {
  auto mark = [](const CGContextRef& c, CGSize s, bool tile) {
    if (tile) {
      CGContextSetFillColorWithColor(c, Rgb(69, 107, 158)->CGColor());
      CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(
                              CGRectMake(0, 0, s.width, s.height), s.width * 0.22)->CGPath());
      CGContextFillPath(c);
    }
    const double w = s.width, h = s.height;
    CGContextSetFillColorWithColor(c, (tile ? Rgb(255, 255, 255) : Rgb(170, 170, 170))->CGColor());
    CGContextFillRect(c, CGRectMake(w * 0.18, h * 0.28, w * 0.30, h * 0.44));
    CGContextFillRect(c, CGRectMake(w * 0.52, h * 0.28, w * 0.30, h * 0.44));
  };
  return {
      {"about_logo", CGSizeMake(80, 80), [=](const CGContextRef& c, CGSize s) { mark(c, s, true); }},
      {"logo", CGSizeMake(90, 90), [=](const CGContextRef& c, CGSize s) { mark(c, s, false); }},
  };
}
// The loupe's frame: a ring over a clear middle.
std::vector<Picture> LoupePictures() {
  std::vector<Picture> list;
  list.push_back({"zoom_small", CGSizeMake(110, 110), [](const CGContextRef& c, CGSize s) {
    CGContextSetStrokeColorWithColor(c, Rgb(150, 150, 150)->CGColor());
    CGContextSetLineWidth(c, 3);
    CGContextStrokeEllipseInRect(c, CGRectMake(4, 4, s.width - 8, s.height - 8));
    CGContextSetStrokeColorWithColor(c, UIColor::colorWithWhite_alpha(1, 0.8)->CGColor());
    CGContextSetLineWidth(c, 1);
    CGContextStrokeEllipseInRect(c, CGRectMake(6, 6, s.width - 12, s.height - 12));
  }});
  return list;
}

// The recent-books strip, the shelf-mode choices and the first-run cards.
std::vector<Picture> ShelfChoicePictures() {
  std::vector<Picture> list;
  // A shadow fading away from the edge it is cast from.
  auto shadow = [&list](const char* name, bool fromLeft) {
    list.push_back({name, CGSizeMake(10, 40), [fromLeft](const CGContextRef& c, CGSize s) {
                      for (int i = 0; i < 10; ++i) {
                        const double a = 0.28 * (1 - i / 10.0);
                        CGContextSetFillColorWithColor(c, Rgb(0, 0, 0, a)->CGColor());
                        CGContextFillRect(c, CGRectMake(fromLeft ? i : s.width - 1 - i, 0, 1, s.height));
                      }
                    }});
  };
  shadow("v4_bookshelf_shadow_left", true);
  shadow("v4_bookshelf_shadow_right", false);
  list.push_back({"v4_bookshelf_no_recent", CGSizeMake(64, 48), [](const CGContextRef& c, CGSize s) {
                    FillRounded(c, CGRectMake(8, 6, 22, 34), 2, Rgb(200, 200, 200));
                    FillRounded(c, CGRectMake(34, 6, 22, 34), 2, Rgb(200, 200, 200));
                    FillRounded(c, CGRectMake(4, s.height - 6, s.width - 8, 3), 1.5, Rgb(180, 180, 180));
                  }});
  list.push_back({"account_arrow_down", CGSizeMake(16, 10), [](const CGContextRef& c, CGSize s) {
                    CGContextSetStrokeColorWithColor(c, Rgb(153, 153, 153)->CGColor());
                    CGContextSetLineWidth(c, 2);
                    CGContextMoveToPoint(c, 2, 2);
                    CGContextAddLineToPoint(c, s.width / 2, s.height - 2);
                    CGContextAddLineToPoint(c, s.width - 2, 2);
                    CGContextStrokePath(c);
                  }});
  // The owned-book row's download mark: a green arrow onto a line.
  list.push_back({"v4_account_arrow_down", CGSizeMake(12, 12), [](const CGContextRef& c, CGSize s) {
                    CGContextSetStrokeColorWithColor(c, Rgb(123, 195, 95)->CGColor());
                    CGContextSetLineWidth(c, 1.5);
                    CGContextSetLineCap(c, kCGLineCapRound);
                    CGContextMoveToPoint(c, s.width / 2, 1);
                    CGContextAddLineToPoint(c, s.width / 2, s.height - 4);
                    CGContextMoveToPoint(c, 2.5, s.height / 2 - 1);
                    CGContextAddLineToPoint(c, s.width / 2, s.height - 4);
                    CGContextAddLineToPoint(c, s.width - 2.5, s.height / 2 - 1);
                    CGContextMoveToPoint(c, 1, s.height - 1);
                    CGContextAddLineToPoint(c, s.width - 1, s.height - 1);
                    CGContextStrokePath(c);
                  }});
  // A shelf drawn small: compact is a grid of covers, classic a strip over rows.
  auto shelf = [](const CGContextRef& c, CGRect r, bool classic, const Ref<UIColor>& cover) {
    CGFloat y = r.origin.y;
    if (classic) {
      CGContextSetFillColorWithColor(c, Rgb(229, 229, 229)->CGColor());
      CGContextFillRect(c, CGRectMake(r.origin.x, y, r.size.width, r.size.height * 0.28));
      const CGFloat w = r.size.width / 5;
      for (int i = 0; i < 3; ++i)
        FillRounded(c, CGRectMake(r.origin.x + w * (1 + i) - w * 0.4, y + r.size.height * 0.04, w * 0.8, r.size.height * 0.22),
                    1, cover);
      y += r.size.height * 0.32;
    }
    const int rows = classic ? 2 : 3;
    const CGFloat rowH = (r.origin.y + r.size.height - y) / rows;
    const CGFloat w = r.size.width / 3;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < 3; ++i)
        FillRounded(c, CGRectMake(r.origin.x + w * i + w * 0.15, y + rowH * j + rowH * 0.1, w * 0.7, rowH * 0.8), 1, cover);
  };
  for (int classic = 0; classic < 2; ++classic) {
    const std::string mode = classic ? "classic" : "compact";
    for (int selected = 0; selected < 2; ++selected)
      list.push_back({"v4_bookshelf_menu_" + mode + (selected ? "_selected" : "_normal"), CGSizeMake(141, 188),
                      [classic, selected, shelf](const CGContextRef& c, CGSize s) {
                        const auto edge = selected ? Rgb(114, 173, 216) : Rgb(210, 210, 210);
                        Panel(c, s, 6, UIColor::whiteColor(), edge);
                        if (selected) {
                          CGContextSetStrokeColorWithColor(c, edge->CGColor());
                          CGContextSetLineWidth(c, 3);
                          CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(
                                                  CGRectInset(CGRectMake(0, 0, s.width, s.height), 1.5, 1.5), 6)
                                                  ->CGPath());
                          CGContextStrokePath(c);
                        }
                        shelf(c, CGRectMake(22, 70, s.width - 44, s.height - 90), classic, selected ? Rgb(114, 173, 216) : Rgb(190, 190, 190));
                      }});
    list.push_back({"v4_bookshelf_" + mode, CGSizeMake(134, 193), [classic, shelf](const CGContextRef& c, CGSize s) {
                      CGContextSetFillColorWithColor(c, Rgb(246, 246, 246)->CGColor());
                      CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
                      shelf(c, CGRectMake(8, 10, s.width - 16, s.height - 20), classic, Rgb(150, 180, 205));
                    }});
  }
  // The first-run cards' pictures: a stack of books, and a phone with a serial.
  list.push_back({"v4_userguide_publish_selected", CGSizeMake(168, 98), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, Rgb(236, 243, 248)->CGColor());
                    CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
                    const int colours[][3] = {{97, 156, 193}, {214, 140, 90}, {120, 170, 110}};
                    for (int i = 0; i < 3; ++i)
                      FillRounded(c, CGRectMake(40 + 30 * i, 18 + 4 * i, 26, s.height - 30 - 4 * i), 2,
                                  Rgb(colours[i][0], colours[i][1], colours[i][2]));
                  }});
  list.push_back({"v4_userguide_fiction_selected", CGSizeMake(168, 98), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, Rgb(248, 240, 236)->CGColor());
                    CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
                    FillRounded(c, CGRectMake(s.width / 2 - 24, 10, 48, s.height - 20), 5, Rgb(90, 90, 90));
                    FillRounded(c, CGRectMake(s.width / 2 - 20, 16, 40, s.height - 32), 2, UIColor::whiteColor());
                    for (int i = 0; i < 5; ++i)
                      FillRounded(c, CGRectMake(s.width / 2 - 16, 22 + 10 * i, i % 2 ? 24 : 32, 3), 1.5, Rgb(200, 160, 140));
                  }});
  return list;
}

// The media viewers: the code icon, the video play button, the audio
// panel's slider, thumb and play/pause buttons.
std::vector<Picture> MediaViewerPictures() {
  std::vector<Picture> list;
  list.push_back({"reading_code_button_normal", CGSizeMake(30, 22), [](const CGContextRef& c, CGSize s) {
    CGContextSetFillColorWithColor(c, Rgb(90, 90, 90, 0.85)->CGColor());
    CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(0, 0, s.width, s.height), 4)->CGPath());
    CGContextFillPath(c);
    CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
    CGContextSetLineWidth(c, 2);
    CGContextMoveToPoint(c, 11, 6);
    CGContextAddLineToPoint(c, 6, 11);
    CGContextAddLineToPoint(c, 11, 16);
    CGContextMoveToPoint(c, 19, 6);
    CGContextAddLineToPoint(c, 24, 11);
    CGContextAddLineToPoint(c, 19, 16);
    CGContextStrokePath(c);
  }});
  auto play = [&](const char* name, double alpha) {
    list.push_back({name, CGSizeMake(66, 66), [=](const CGContextRef& c, CGSize s) {
      CGContextSetFillColorWithColor(c, Rgb(0, 0, 0, alpha)->CGColor());
      CGContextFillEllipseInRect(c, CGRectMake(1, 1, s.width - 2, s.height - 2));
      CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
      CGContextSetLineWidth(c, 2);
      CGContextStrokeEllipseInRect(c, CGRectMake(2, 2, s.width - 4, s.height - 4));
      CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
      CGContextMoveToPoint(c, 26, 19);
      CGContextAddLineToPoint(c, 49, 33);
      CGContextAddLineToPoint(c, 26, 47);
      CGContextClosePath(c);
      CGContextFillPath(c);
    }});
  };
  play("icon_play_video", 0.45);
  play("icon_play_video_pressed", 0.7);
  auto track = [&](const char* name, int r, int g, int b) {
    list.push_back({name, CGSizeMake(5, 3), [=](const CGContextRef& c, CGSize s) {
      CGContextSetFillColorWithColor(c, Rgb(r, g, b)->CGColor());
      CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
    }});
  };
  track("v3_yuedu_liangdutiao1", 255, 101, 24);
  track("v3_yuedu_liangdutiao2", 110, 110, 110);
  list.push_back({"v3_yuedu_jinduquan", CGSizeMake(20, 20), [](const CGContextRef& c, CGSize s) {
    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
    CGContextFillEllipseInRect(c, CGRectMake(2, 2, s.width - 4, s.height - 4));
  }});
  auto button = [&](const char* name, bool pause, int grey) {
    list.push_back({name, CGSizeMake(40, 40), [=](const CGContextRef& c, CGSize) {
      CGContextSetFillColorWithColor(c, Rgb(grey, grey, grey)->CGColor());
      if (pause) {
        CGContextFillRect(c, CGRectMake(12, 10, 6, 20));
        CGContextFillRect(c, CGRectMake(23, 10, 6, 20));
      } else {
        CGContextMoveToPoint(c, 13, 9);
        CGContextAddLineToPoint(c, 31, 20);
        CGContextAddLineToPoint(c, 13, 31);
        CGContextClosePath(c);
        CGContextFillPath(c);
      }
    }});
  };
  auto comic = [&](const char* name, bool leave) {
    list.push_back({name, CGSizeMake(44, 44), [=](const CGContextRef& c, CGSize) {
      CGContextSetStrokeColorWithColor(c, Rgb(90, 90, 90)->CGColor());
      CGContextSetLineWidth(c, 2);
      CGContextStrokeRect(c, CGRectMake(9, 9, 26, 26));
      CGContextMoveToPoint(c, 22, 9);
      CGContextAddLineToPoint(c, 22, 35);
      CGContextMoveToPoint(c, 9, 22);
      CGContextAddLineToPoint(c, 22, 22);
      if (leave) {
        CGContextMoveToPoint(c, 26, 26);
        CGContextAddLineToPoint(c, 38, 38);
      }
      CGContextStrokePath(c);
    }});
  };
  comic("v3_yuedu_button_manhua", false);
  comic("v3_yuedu_button_tuichumanhua", true);
  // The floating page buttons: a dark disc with a light mark.
  auto disc = [](const CGContextRef& c, CGSize s, int grey, double alpha) {
    CGContextSetFillColorWithColor(c, UIColor::colorWithWhite_alpha(grey / 255.0, alpha)->CGColor());
    CGContextFillEllipseInRect(c, CGRectMake(1, 1, s.width - 2, s.height - 2));
  };
  auto reflow = [&](const char* name, bool leave) {
    list.push_back({name, CGSizeMake(50, 50), [=](const CGContextRef& c, CGSize s) {
      disc(c, s, 40, 0.8);
      CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
      CGContextSetLineWidth(c, 2);
      if (leave) {
        // A page: back to the fixed layout.
        CGContextStrokeRect(c, CGRectMake(17, 14, 16, 22));
      } else {
        // Lines of text flowing to the width.
        for (int i = 0; i < 4; ++i) {
          CGContextMoveToPoint(c, 15, 17 + 5.5 * i);
          CGContextAddLineToPoint(c, i == 3 ? 27 : 35, 17 + 5.5 * i);
        }
        CGContextStrokePath(c);
      }
    }});
  };
  reflow("v3_yuedu_button_chongpai", false);
  reflow("v3_yuedu_button_tuichuchongpai", true);
  auto ground = [&](const char* name, CGSize size, int grey) {
    list.push_back({name, size, [=](const CGContextRef& c, CGSize s) { disc(c, s, grey, 0.85); }});
  };
  ground("v3_yuedu_button_tingshu", CGSizeMake(60, 60), 40);
  ground("v3_yuedu_button_tingshu_pressed", CGSizeMake(60, 60), 90);
  ground("v3_yuedu_button_tingshugengduobeijing", CGSizeMake(44, 44), 40);
  ground("v3_yuedu_button_tingshugengduobeijing_pressed", CGSizeMake(44, 44), 90);
  auto mark = [&](const char* name, int kind) {
    list.push_back({name, CGSizeMake(24, 24), [=](const CGContextRef& c, CGSize) {
      CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
      CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
      CGContextSetLineWidth(c, 2);
      if (kind == 0) {
        CGContextMoveToPoint(c, 8, 5);
        CGContextAddLineToPoint(c, 19, 12);
        CGContextAddLineToPoint(c, 8, 19);
        CGContextClosePath(c);
        CGContextFillPath(c);
      } else if (kind == 1) {
        CGContextFillRect(c, CGRectMake(7, 5, 4, 14));
        CGContextFillRect(c, CGRectMake(14, 5, 4, 14));
      } else if (kind == 2) {
        for (int i = 0; i < 3; ++i) CGContextFillEllipseInRect(c, CGRectMake(4 + 6.5 * i, 10, 4, 4));
      } else {
        // A speaker with two waves.
        CGContextFillRect(c, CGRectMake(4, 9, 4, 6));
        CGContextMoveToPoint(c, 8, 9);
        CGContextAddLineToPoint(c, 13, 5);
        CGContextAddLineToPoint(c, 13, 19);
        CGContextAddLineToPoint(c, 8, 15);
        CGContextClosePath(c);
        CGContextFillPath(c);
        CGContextAddArc(c, 13, 12, 4, -0.9, 0.9, 0);
        CGContextStrokePath(c);
        CGContextAddArc(c, 13, 12, 8, -0.9, 0.9, 0);
        CGContextStrokePath(c);
      }
    }});
  };
  mark("v3_yuedu_button_tingshukaishi", 0);
  mark("v3_yuedu_button_tingshuzanting", 1);
  mark("v3_yuedu_button_tingshugengduo", 2);
  mark("v3_yuedu_button_tts", 3);
  button("v3_yuedu_music", false, 235);
  button("v3_yuedu_music_pressed", false, 160);
  button("v3_yuedu_music_pause", true, 235);
  button("v3_yuedu_music_pause_pressed", true, 160);
  return list;
}

// The reading currency's screens: the cover frame, tier buttons, the bill
// centre's first-visit guide, coupon cards and the help mark.
std::vector<Picture> PurchasePictures() {
  std::vector<Picture> list;
  const auto orange = Rgb(255, 101, 24);
  list.push_back({"bookcover_normal", CGSizeMake(40, 48), [](const CGContextRef& c, CGSize s) {
                    CGContextSetShadowWithColor(c, CGSizeMake(0, 1), 3, Rgb(0, 0, 0, 0.35)->CGColor());
                    CGContextSetFillColorWithColor(c, Rgb(255, 255, 255)->CGColor());
                    CGContextFillRect(c, CGRectMake(4, 3, s.width - 8, s.height - 8));
                  }});
  list.push_back({"v3_recharge_button_normal", CGSizeMake(24, 24),
                  [orange](const CGContextRef& c, CGSize s) { FillRounded(c, CGRectMake(0, 0, s.width, s.height), 4, orange); }});
  list.push_back({"v3_recharge_button_pressed", CGSizeMake(24, 24), [](const CGContextRef& c, CGSize s) {
                    FillRounded(c, CGRectMake(0, 0, s.width, s.height), 4, Rgb(214, 80, 14));
                  }});
  // The guide's ring round the balance-detail row (rowH high, at the
  // picture's top) and an arrow pointing up at it; the screen lays it over
  // the row and dims the rest itself.
  auto guide = [](const CGContextRef& c, CGSize s, CGFloat rowH) {
    const CGRect row = CGRectMake(2, 2, s.width - 4, rowH - 4);
    CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
    CGContextSetLineWidth(c, 2);
    CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(row, 8)->CGPath());
    CGContextStrokePath(c);
    const CGFloat x = s.width / 2;
    CGContextMoveToPoint(c, x, rowH + 90);
    CGContextAddLineToPoint(c, x, rowH + 10);
    CGContextMoveToPoint(c, x - 12, rowH + 24);
    CGContextAddLineToPoint(c, x, rowH + 10);
    CGContextAddLineToPoint(c, x + 12, rowH + 24);
    CGContextStrokePath(c);
  };
  list.push_back({"guid_rechargeDetailBtn", CGSizeMake(320, 148), [guide](const CGContextRef& c, CGSize s) { guide(c, s, 48); }});
  list.push_back({"guid_rechargeDetailBtn~pad1", CGSizeMake(688, 154), [guide](const CGContextRef& c, CGSize s) { guide(c, s, 54); }});
  list.push_back({"guid_rechargeDetailBtn~pad2", CGSizeMake(944, 154), [guide](const CGContextRef& c, CGSize s) { guide(c, s, 54); }});
  list.push_back({"v3_store_coupon_card", CGSizeMake(72, 48), [orange](const CGContextRef& c, CGSize s) {
                    FillRounded(c, CGRectMake(0, 0, s.width, s.height), 5, orange);
                    // The card's two notches.
                    CGContextSetBlendMode(c, kCGBlendModeClear);
                    CGContextFillEllipseInRect(c, CGRectMake(-5, s.height / 2 - 5, 10, 10));
                    CGContextFillEllipseInRect(c, CGRectMake(s.width - 5, s.height / 2 - 5, 10, 10));
                    CGContextSetBlendMode(c, kCGBlendModeNormal);
                  }});
  list.push_back({"v3_store_how_to_use", CGSizeMake(14, 14), [orange](const CGContextRef& c, CGSize s) {
                    CGContextSetStrokeColorWithColor(c, orange->CGColor());
                    CGContextSetLineWidth(c, 1.2);
                    CGContextStrokeEllipseInRect(c, CGRectInset(CGRectMake(0, 0, s.width, s.height), 1, 1));
                    CGContextMoveToPoint(c, 5, 5.2);
                    CGContextAddCurveToPoint(c, 5, 3, 9, 3, 9, 5.2);
                    CGContextAddCurveToPoint(c, 9, 6.8, 7, 6.8, 7, 8.6);
                    CGContextStrokePath(c);
                    CGContextSetFillColorWithColor(c, orange->CGColor());
                    CGContextFillEllipseInRect(c, CGRectMake(6.3, 9.8, 1.4, 1.4));
                  }});
  return list;
}

// The in-app browser's buttons (white strokes, grey when pressed) and the
// page's backdrop.
std::vector<Picture> BrowserPictures() {
  std::vector<Picture> list;
  using Draw = std::function<void(const CGContextRef&, CGSize)>;
  auto stroked = [](const Ref<UIColor>& color, Draw shape) {
    return [color, shape](const CGContextRef& c, CGSize s) {
      CGContextSetStrokeColorWithColor(c, color->CGColor());
      CGContextSetFillColorWithColor(c, color->CGColor());
      CGContextSetLineWidth(c, 2);
      CGContextSetLineCap(c, kCGLineCapRound);
      CGContextSetLineJoin(c, kCGLineJoinRound);
      shape(c, s);
    };
  };
  Draw back = [](const CGContextRef& c, CGSize s) {
    CGContextMoveToPoint(c, s.width / 2 + 4, s.height / 2 - 8);
    CGContextAddLineToPoint(c, s.width / 2 - 4, s.height / 2);
    CGContextAddLineToPoint(c, s.width / 2 + 4, s.height / 2 + 8);
    CGContextStrokePath(c);
  };
  Draw forward = [](const CGContextRef& c, CGSize s) {
    CGContextMoveToPoint(c, s.width / 2 - 4, s.height / 2 - 8);
    CGContextAddLineToPoint(c, s.width / 2 + 4, s.height / 2);
    CGContextAddLineToPoint(c, s.width / 2 - 4, s.height / 2 + 8);
    CGContextStrokePath(c);
  };
  Draw refresh = [](const CGContextRef& c, CGSize s) {
    const CGFloat x = s.width / 2, y = s.height / 2;
    CGContextAddArc(c, x, y, 8, -M_PI / 3, 1.5 * M_PI, 0);
    CGContextStrokePath(c);
    CGContextMoveToPoint(c, x + 8, y - 11);
    CGContextAddLineToPoint(c, x + 4.5, y - 6.5);
    CGContextAddLineToPoint(c, x + 10, y - 4.5);
    CGContextStrokePath(c);
  };
  Draw menu = [](const CGContextRef& c, CGSize s) {
    for (int i = -1; i <= 1; ++i) CGContextFillEllipseInRect(c, CGRectMake(s.width / 2 + i * 8 - 2, s.height / 2 - 2, 4, 4));
  };
  Draw close = [](const CGContextRef& c, CGSize s) {
    const CGFloat x = s.width / 2, y = s.height / 2;
    CGContextMoveToPoint(c, x - 6, y - 6);
    CGContextAddLineToPoint(c, x + 6, y + 6);
    CGContextMoveToPoint(c, x + 6, y - 6);
    CGContextAddLineToPoint(c, x - 6, y + 6);
    CGContextStrokePath(c);
  };
  const struct {
    const char* name;
    CGSize size;
    Draw shape;
  } buttons[] = {{"webview_back", CGSizeMake(60, 32), back},       {"webview_forward", CGSizeMake(60, 32), forward},
                 {"webview_refresh", CGSizeMake(60, 32), refresh}, {"webview_func", CGSizeMake(60, 32), menu},
                 {"webview_close", CGSizeMake(20, 32), close}};
  for (const auto& b : buttons) {
    list.push_back({b.name, b.size, stroked(UIColor::whiteColor(), b.shape)});
    list.push_back({std::string(b.name) + "_pressed", b.size, stroked(Rgb(150, 150, 150), b.shape)});
  }
  list.push_back({"bg_webview", CGSizeMake(8, 8), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, Rgb(238, 238, 236)->CGColor());
                    CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
                    CGContextSetFillColorWithColor(c, Rgb(228, 228, 226)->CGColor());
                    CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
                    CGContextFillRect(c, CGRectMake(4, 4, 1, 1));
                  }});
  return list;
}

// The personal menu's row icons (20 x 20, stroked in one warm grey) and the
// header's message button.
std::vector<Picture> PersonalMenuPictures() {
  std::vector<Picture> list;
  using Draw = std::function<void(const CGContextRef&)>;
  auto icon = [&](const char* name, Ref<UIColor> color, Draw shape) {
    list.push_back({name, CGSizeMake(20, 20), [color, shape](const CGContextRef& c, CGSize) {
                      CGContextSetStrokeColorWithColor(c, color->CGColor());
                      CGContextSetFillColorWithColor(c, color->CGColor());
                      CGContextSetLineWidth(c, 1.4);
                      CGContextSetLineCap(c, kCGLineCapRound);
                      CGContextSetLineJoin(c, kCGLineJoinRound);
                      shape(c);
                    }});
  };
  const auto ink = Rgb(236, 108, 56);
  // A heart.
  icon("personal_favorite", ink, [](const CGContextRef& c) {
    CGContextMoveToPoint(c, 10, 16.5);
    CGContextAddCurveToPoint(c, 3, 11.5, 2, 8, 4, 5.5);
    CGContextAddCurveToPoint(c, 6, 3, 9, 4, 10, 6.5);
    CGContextAddCurveToPoint(c, 11, 4, 14, 3, 16, 5.5);
    CGContextAddCurveToPoint(c, 18, 8, 17, 11.5, 10, 16.5);
    CGContextStrokePath(c);
  });
  // Three bars of a chart.
  icon("personal_readingstat", ink, [](const CGContextRef& c) {
    CGContextMoveToPoint(c, 3, 17);
    CGContextAddLineToPoint(c, 17, 17);
    for (const auto& [x, top] : {std::pair{6.0, 11.0}, std::pair{10.0, 5.0}, std::pair{14.0, 8.0}}) {
      CGContextMoveToPoint(c, x, 14.5);
      CGContextAddLineToPoint(c, x, top);
    }
    CGContextStrokePath(c);
  });
  // Two books standing.
  icon("personal_own", ink, [](const CGContextRef& c) {
    CGContextStrokeRect(c, CGRectMake(3.5, 4, 5, 13));
    CGContextStrokeRect(c, CGRectMake(10.5, 6, 5, 11));
    CGContextMoveToPoint(c, 5, 7);
    CGContextAddLineToPoint(c, 7, 7);
    CGContextStrokePath(c);
  });
  // A list: dots and lines.
  icon("personal_booklist", ink, [](const CGContextRef& c) {
    for (int i = 0; i < 3; ++i) {
      const CGFloat y = 5.5 + 4.5 * i;
      CGContextFillEllipseInRect(c, CGRectMake(3, y - 1, 2, 2));
      CGContextMoveToPoint(c, 7.5, y);
      CGContextAddLineToPoint(c, 17, y);
    }
    CGContextStrokePath(c);
  });
  // A pen over a line.
  icon("personal_note", ink, [](const CGContextRef& c) {
    CGContextMoveToPoint(c, 5, 15);
    CGContextAddLineToPoint(c, 5.8, 11.8);
    CGContextAddLineToPoint(c, 13.5, 4);
    CGContextAddLineToPoint(c, 16, 6.5);
    CGContextAddLineToPoint(c, 8.2, 14.2);
    CGContextClosePath(c);
    CGContextMoveToPoint(c, 3, 17.5);
    CGContextAddLineToPoint(c, 17, 17.5);
    CGContextStrokePath(c);
  });
  // A coin.
  icon("personal_velcoin", ink, [](const CGContextRef& c) {
    CGContextStrokeEllipseInRect(c, CGRectMake(3, 3, 14, 14));
    CGContextMoveToPoint(c, 7.5, 7);
    CGContextAddLineToPoint(c, 10, 10);
    CGContextAddLineToPoint(c, 12.5, 7);
    CGContextMoveToPoint(c, 10, 10);
    CGContextAddLineToPoint(c, 10, 14);
    CGContextMoveToPoint(c, 7.5, 11);
    CGContextAddLineToPoint(c, 12.5, 11);
    CGContextStrokePath(c);
  });
  // A cart.
  icon("personal_cart", ink, [](const CGContextRef& c) {
    CGContextMoveToPoint(c, 2.5, 4);
    CGContextAddLineToPoint(c, 5, 4);
    CGContextAddLineToPoint(c, 7, 13);
    CGContextAddLineToPoint(c, 15.5, 13);
    CGContextAddLineToPoint(c, 17, 7);
    CGContextAddLineToPoint(c, 6, 7);
    CGContextStrokePath(c);
    CGContextStrokeEllipseInRect(c, CGRectMake(7, 15, 2.2, 2.2));
    CGContextStrokeEllipseInRect(c, CGRectMake(13, 15, 2.2, 2.2));
  });
  // A gear: a ring with eight teeth.
  icon("personal_setting", ink, [](const CGContextRef& c) {
    CGContextStrokeEllipseInRect(c, CGRectMake(6, 6, 8, 8));
    for (int i = 0; i < 8; ++i) {
      const double a = i * M_PI / 4;
      CGContextMoveToPoint(c, 10 + 5 * std::cos(a), 10 + 5 * std::sin(a));
      CGContextAddLineToPoint(c, 10 + 7 * std::cos(a), 10 + 7 * std::sin(a));
    }
    CGContextStrokePath(c);
  });
  // The header's message button: an envelope.
  list.push_back({"personal_message", CGSizeMake(24, 24), [](const CGContextRef& c, CGSize) {
                    CGContextSetStrokeColorWithColor(c, Rgb(102, 102, 102)->CGColor());
                    CGContextSetLineWidth(c, 1.5);
                    CGContextSetLineJoin(c, kCGLineJoinRound);
                    CGContextStrokeRect(c, CGRectMake(2.5, 5.5, 19, 13));
                    CGContextMoveToPoint(c, 3, 6);
                    CGContextAddLineToPoint(c, 12, 13);
                    CGContextAddLineToPoint(c, 21, 6);
                    CGContextStrokePath(c);
                  }});
  return list;
}

// The share targets' icons: a disc in the service's colour with a white mark.
std::vector<Picture> ShareTargetPictures() {
  std::vector<Picture> list;
  using Mark = std::function<void(const CGContextRef&, CGSize)>;
  auto icon = [&list](const char* name, const Ref<UIColor>& colour, Mark mark) {
    list.push_back({name, CGSizeMake(48, 48), [colour, mark](const CGContextRef& c, CGSize s) {
                      CGContextSetFillColorWithColor(c, colour->CGColor());
                      CGContextFillEllipseInRect(c, CGRectMake(1, 1, s.width - 2, s.height - 2));
                      CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
                      CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
                      CGContextSetLineWidth(c, 2.5);
                      CGContextSetLineCap(c, kCGLineCapRound);
                      mark(c, s);
                    }});
  };
  Mark bubbles = [](const CGContextRef& c, CGSize) {
    CGContextFillEllipseInRect(c, CGRectMake(10, 13, 18, 14));
    CGContextFillEllipseInRect(c, CGRectMake(21, 20, 17, 13));
  };
  Mark aperture = [](const CGContextRef& c, CGSize s) {
    CGContextStrokeEllipseInRect(c, CGRectMake(13, 13, s.width - 26, s.height - 26));
    CGContextFillEllipseInRect(c, CGRectMake(s.width / 2 - 4, s.height / 2 - 4, 8, 8));
  };
  icon("share_sorvel", Rgb(232, 110, 50), [](const CGContextRef& c, CGSize) {
    FillRounded(c, CGRectMake(14, 12, 9, 24), 1.5, UIColor::whiteColor());
    FillRounded(c, CGRectMake(25, 12, 9, 24), 1.5, UIColor::whiteColor());
  });
  icon("share_weibo", Rgb(230, 22, 45), [](const CGContextRef& c, CGSize) {
    CGContextFillEllipseInRect(c, CGRectMake(10, 17, 26, 18));
    CGContextSetFillColorWithColor(c, Rgb(230, 22, 45)->CGColor());
    CGContextFillEllipseInRect(c, CGRectMake(17, 22, 9, 8));
    CGContextStrokeEllipseInRect(c, CGRectMake(30, 10, 8, 8));
  });
  icon("share_weixin", Rgb(68, 181, 73), bubbles);
  icon("share_weixin_friends", Rgb(112, 196, 60), aperture);
  icon("share_velchat", Rgb(40, 120, 220), bubbles);
  icon("share_velchat_dongtai", Rgb(40, 120, 220), aperture);
  icon("share_facebook", Rgb(59, 89, 152), [](const CGContextRef& c, CGSize) {
    CGContextMoveToPoint(c, 27, 38);
    CGContextAddLineToPoint(c, 27, 18);
    CGContextAddQuadCurveToPoint(c, 27, 13, 32, 13);
    CGContextMoveToPoint(c, 21, 24);
    CGContextAddLineToPoint(c, 32, 24);
    CGContextStrokePath(c);
  });
  icon("share_twitter", Rgb(29, 161, 242), [](const CGContextRef& c, CGSize) {
    CGContextFillEllipseInRect(c, CGRectMake(12, 18, 22, 14));
    CGContextFillEllipseInRect(c, CGRectMake(27, 14, 9, 9));
  });
  return list;
}

// The share preview's passage card: a faint quote mark for its lower right
// corner and the paper clip over its upper left corner.
std::vector<Picture> SharePictures() {
  std::vector<Picture> list;
  list.push_back({"shuzhai_bg", CGSizeMake(30, 24), [](const CGContextRef& c, CGSize s) {
                    CGContextSetFillColorWithColor(c, Rgb(236, 224, 210)->CGColor());
                    // Two closing quote marks: a disc with a tail each.
                    for (double x : {4.0, 16.0}) {
                      CGContextFillEllipseInRect(c, CGRectMake(x, 4, 9, 9));
                      CGContextMoveToPoint(c, x + 9, 8.5);
                      CGContextAddQuadCurveToPoint(c, x + 9, s.height - 4, x + 1.5, s.height - 3);
                      CGContextAddLineToPoint(c, x + 1.5, s.height - 5.5);
                      CGContextAddQuadCurveToPoint(c, x + 5.5, s.height - 7.5, x + 4.5, 11);
                      CGContextClosePath(c);
                      CGContextFillPath(c);
                    }
                  }});
  list.push_back({"shuzhai_qubiezhen", CGSizeMake(18, 34), [](const CGContextRef& c, CGSize s) {
                    CGContextSetStrokeColorWithColor(c, Rgb(150, 150, 156)->CGColor());
                    CGContextSetLineWidth(c, 1.6);
                    CGContextSetLineCap(c, kCGLineCapRound);
                    // An outer loop and an inner one, as a wire clip is bent.
                    auto loop = [&](double x0, double x1, double top, double bottom) {
                      const double r = (x1 - x0) / 2;
                      CGContextMoveToPoint(c, x1, bottom);
                      CGContextAddLineToPoint(c, x1, top + r);
                      CGContextAddArc(c, x0 + r, top + r, r, 0, M_PI, 1);
                      CGContextAddLineToPoint(c, x0, bottom - r);
                      CGContextAddArc(c, x0 + r, bottom - r, r, M_PI, 0, 1);
                    };
                    loop(3, s.width - 3, 2, s.height - 2);
                    CGContextStrokePath(c);
                    loop(6.5, s.width - 6.5, 7, s.height - 9);
                    CGContextStrokePath(c);
                  }});
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bundle-pictures FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<Picture> all = Pictures();
  for (auto& frame : SwitchFrames()) all.push_back(std::move(frame));
  for (auto& p : BarAndButtonPictures()) all.push_back(std::move(p));
  for (auto& p : HelpPictures()) all.push_back(std::move(p));
  for (auto& p : ShelfPictures()) all.push_back(std::move(p));
  for (auto& p : ReadingBarPictures()) all.push_back(std::move(p));
  for (auto& p : AlertAndMenuPictures()) all.push_back(std::move(p));
  for (auto& p : ShelfScreenPictures()) all.push_back(std::move(p));
  for (auto& p : ShellPictures()) all.push_back(std::move(p));
  for (auto& p : CorrectionPictures()) all.push_back(std::move(p));
  for (auto& p : ReaderMenuPictures()) all.push_back(std::move(p));
  for (auto& p : CatalogPictures()) all.push_back(std::move(p));
  for (auto& p : ViewerPictures()) all.push_back(std::move(p));
  for (auto& p : NotePictures()) all.push_back(std::move(p));
  for (auto& p : ShareTargetPictures()) all.push_back(std::move(p));
  for (auto& p : PanelPictures()) all.push_back(std::move(p));
  for (auto& p : AutoPageAndWidgetPictures()) all.push_back(std::move(p));
  for (auto& p : SelectionPanelPictures()) all.push_back(std::move(p));
  for (auto& p : AppMarkPictures()) all.push_back(std::move(p));
  for (auto& p : LoupePictures()) all.push_back(std::move(p));
  for (auto& p : ShelfChoicePictures()) all.push_back(std::move(p));
  for (auto& p : MediaViewerPictures()) all.push_back(std::move(p));
  for (auto& p : PurchasePictures()) all.push_back(std::move(p));
  for (auto& p : BrowserPictures()) all.push_back(std::move(p));
  for (auto& p : PersonalMenuPictures()) all.push_back(std::move(p));
  for (auto& p : SharePictures()) all.push_back(std::move(p));
  for (const auto& p : all)
    for (int scale : {1, 2, 3})
      if (!Write(p, scale, folder)) {
        std::fprintf(stderr, "bundle-pictures: cannot write %s at %dx into %s\n", p.name.c_str(), scale, folder.c_str());
        return 1;
      }
  return 0;
}
