// SVG drawings: what is taken for one, the size they are drawn at, and what
// an untrusted drawing may not do (read files, nest or grow without end).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace {

using imagecodecs::DecodeMode;
using imagecodecs::DecodeStatus;

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct Drawn {
  DecodeStatus status;
  imagecodecs::HeapPixels px;
  imagecodecs::ImageInfo info;
};

void Draw(const std::string& svg, double scale, Drawn* out) {
  imagecodecs::MemoryStream s(Bytes(svg));
  out->status = imagecodecs::DecodeSvg(&s, scale, DecodeMode::kPixels, &out->px, &out->info);
}

TEST(SvgDecoder, WhatIsAnSvg) {
  struct Case {
    const char* head;
    bool svg;
  } cases[] = {
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
      {"\xEF\xBB\xBF  <?xml version=\"1.0\"?>\n<!-- made by hand -->\n<!DOCTYPE svg>\n<svg>", true},
      {"<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\">", true},
      {"<html><svg>", false},
      {"text <svg>", false},
      {"<?xml version=\"1.0\"?><package>", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(imagecodecs::LooksLikeSvg(Bytes(c.head)), c.svg) << c.head;
}

// Drawn at the intrinsic size times the scale, premultiplied in the kit's
// words; the registry finds the decoder too.
TEST(SvgDecoder, SizesAndPixels) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
      "<rect width=\"20\" height=\"20\" fill=\"#ff0000\"/></svg>";
  Drawn d;
  Draw(svg, 1, &d);
  ASSERT_EQ(d.status, DecodeStatus::kOk);
  EXPECT_EQ(d.info.format, imagecodecs::Format::kSVG);
  ASSERT_EQ(d.px.width(), 40);
  ASSERT_EQ(d.px.height(), 20);
  EXPECT_EQ(d.px.at(5, 5), 0xFFFF0000u);
  EXPECT_EQ(d.px.at(30, 5), 0u);  // transparent
  Drawn big;
  Draw(svg, 2.5, &big);
  ASSERT_EQ(big.status, DecodeStatus::kOk);
  EXPECT_EQ(big.px.width(), 100);
  EXPECT_EQ(big.px.height(), 50);
  EXPECT_EQ(big.px.at(45, 45), 0xFFFF0000u);

  // Only a viewBox: its size.
  Drawn box;
  Draw("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 15\"/>", 1, &box);
  ASSERT_EQ(box.status, DecodeStatus::kOk);
  EXPECT_EQ(box.px.width(), 30);
  EXPECT_EQ(box.px.height(), 15);
  // A viewBox of tens of thousands of user units (a map, a scan's outline)
  // keeps its shape within the picture caps, drawn whole: 4096 x 3600.
  Drawn huge;
  Draw("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 46296 40689\">"
       "<rect width=\"46296\" height=\"40689\" fill=\"#0000ff\"/></svg>",
       0.25, &huge);
  ASSERT_EQ(huge.status, DecodeStatus::kOk);
  EXPECT_EQ(huge.px.width(), 1024);
  EXPECT_EQ(huge.px.height(), 900);
  EXPECT_EQ(huge.px.at(1020, 896), 0xFF0000FFu);

  imagecodecs::MemoryStream s(Bytes(svg));
  imagecodecs::ImageInfo info;
  EXPECT_EQ(imagecodecs::DecodeImage(&s, 1, DecodeMode::kBounds, nullptr, &info), DecodeStatus::kOk);
  EXPECT_EQ(info.format, imagecodecs::Format::kSVG);
  EXPECT_EQ(info.width, 40);
}

// Drawings parsed once are kept for the next draw: each draw still shows
// its own drawing, at its own scale, whichever were drawn before and from
// whichever thread, and a drawing one byte apart from a kept one is its own.
TEST(SvgDecoder, KeptDrawingsShowTheirOwnPicture) {
  auto drawing = [](const char* fill) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                       "<rect width=\"8\" height=\"8\" fill=\"") +
           fill + "\"/></svg>";
  };
  const struct {
    std::string svg;
    uint32_t pixel;
  } drawings[] = {{drawing("#ff0000"), 0xFFFF0000u},
                  {drawing("#00ff00"), 0xFF00FF00u},
                  {drawing("#0000ff"), 0xFF0000FFu},
                  {drawing("#0000fe"), 0xFF0000FEu}};
  const int order[] = {0, 0, 1, 0, 2, 3, 2, 1, 0, 3, 3};
  for (size_t i = 0; i < std::size(order); ++i) {
    const double scale = 1 + static_cast<double>(i % 3);
    Drawn d;
    Draw(drawings[order[i]].svg, scale, &d);
    ASSERT_EQ(d.status, DecodeStatus::kOk) << i;
    ASSERT_EQ(d.px.width(), static_cast<int>(8 * scale)) << i;
    EXPECT_EQ(d.px.at(d.px.width() - 1, d.px.height() - 1), drawings[order[i]].pixel) << i;
  }
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 12; ++i) {
        const auto& dr = drawings[(t + i) % 2];
        Drawn d;
        Draw(dr.svg, 1, &d);
        if (d.status != DecodeStatus::kOk || d.px.at(3, 3) != dr.pixel) ++wrong[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

// A drawing may name files and addresses; none of them is read. The file
// exists and is a valid picture, so drawing it would show.
TEST(SvgDecoder, ExternalReferencesAreNotRead) {
  char dir[] = "/tmp/svgref-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string inner = std::string(dir) + "/inner.svg";
  std::ofstream(inner) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
                          "<rect width=\"20\" height=\"20\" fill=\"#00ff00\"/></svg>";
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"20\" height=\"20\"><image width=\"20\" height=\"20\" xlink:href=\"file://" +
      inner + "\"/><image width=\"20\" height=\"20\" href=\"" + inner +
      "\"/><use xlink:href=\"" + inner + "#r\"/><image width=\"20\" height=\"20\" "
      "href=\"http://127.0.0.1:9/x.png\"/></svg>";
  Drawn d;
  Draw(svg, 1, &d);
  EXPECT_EQ(d.status, DecodeStatus::kOk);
  ASSERT_EQ(d.px.width(), 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(d.px.at(x, y), 0u) << x << "," << y;
  unlink(inner.c_str());
  rmdir(dir);
}

TEST(SvgDecoder, CapsAndBrokenInput) {
  const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
  std::string deep = head, wide = head;
  for (size_t i = 0; i < imagecodecs::kMaxSvgDepth + 1; ++i) deep += "<g>";
  for (size_t i = 0; i < imagecodecs::kMaxSvgDepth + 1; ++i) deep += "</g>";
  // Siblings do not nest: many of them at one level are fine.
  for (size_t i = 0; i < imagecodecs::kMaxSvgDepth * 2; ++i) wide += "<g/>";
  deep += "</svg>";
  wide += "</svg>";
  EXPECT_FALSE(imagecodecs::SvgWithinLimits(Bytes(deep)));
  EXPECT_TRUE(imagecodecs::SvgWithinLimits(Bytes(wide)));
  // Markup inside comments and CDATA is no element.
  EXPECT_TRUE(imagecodecs::SvgWithinLimits(Bytes(head + "<!--" + deep + "-->" + "</svg>")));
  std::string many = head;
  for (size_t i = 0; i <= imagecodecs::kMaxSvgElements; ++i) many += "<g/>";
  EXPECT_FALSE(imagecodecs::SvgWithinLimits(Bytes(many)));

  struct Case {
    std::string svg;
    DecodeStatus want;
  } cases[] = {
      {deep, DecodeStatus::kTooLarge},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"10\"/>",
       DecodeStatus::kTooLarge},
      {head + "<rect width=\"5\" heig", DecodeStatus::kInvalidData},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", DecodeStatus::kInvalidData},  // no size
      {"<html/>", DecodeStatus::kInvalidData},
      {std::string(imagecodecs::kMaxSvgBytes + 1, ' '), DecodeStatus::kTooLarge},
  };
  for (const Case& c : cases) {
    Drawn d;
    Draw(c.svg, 1, &d);
    EXPECT_EQ(d.status, c.want) << c.svg.substr(0, 80);
  }
}

// Text set a character at a time by x and y lists: every character stands
// where its own value puts it, as a browser draws it.
std::vector<std::pair<int, int>> InkRuns(const Drawn& d, bool columns) {
  // Runs of columns (or rows) holding ink, as [first, last].
  std::vector<std::pair<int, int>> runs;
  const int n = columns ? d.px.width() : d.px.height(), m = columns ? d.px.height() : d.px.width();
  bool in = false;
  for (int i = 0; i < n; ++i) {
    bool ink = false;
    for (int j = 0; j < m && !ink; ++j) ink = (columns ? d.px.at(i, j) : d.px.at(j, i)) >> 24 > 0x80;
    if (ink && !in) runs.push_back({i, i});
    if (ink) runs.back().second = i;
    in = ink;
  }
  return runs;
}

bool HaveDejaVu() { return access("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", R_OK) == 0; }

TEST(SvgDecoder, EachCharacterAtItsOwnPosition) {
  if (!HaveDejaVu()) GTEST_SKIP() << "no DejaVu Sans";
  const std::string head =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"160\">"
      "<text font-family=\"DejaVu Sans\" font-size=\"20\" transform=\"translate(20 40)\">";
  // Commas or blanks between the values; the list on the text or its tspan.
  for (const char* body : {"<tspan x=\"0,50,100,150\" y=\"0\">IIII</tspan>",
                           "<tspan x=\"0 50 100 150\" y=\"0\">IIII</tspan>",
                           "<tspan x=\"0 300 300 150\" y=\"0\">I<tspan x=\"50,100\">II</tspan>I</tspan>"}) {
    SCOPED_TRACE(body);
    Drawn d;
    Draw(head + body + "</text></svg>", 1, &d);
    ASSERT_EQ(d.status, DecodeStatus::kOk);
    const auto runs = InkRuns(d, true);
    ASSERT_EQ(runs.size(), 4u);
    for (size_t k = 0; k < runs.size(); ++k) EXPECT_NEAR(runs[k].first, 20 + 50 * k + 2, 3) << k;
  }
  // A y per character sets each one on its own row.
  Drawn d;
  Draw(head + "<tspan x=\"0 60 120\" y=\"0 40 80\">III</tspan></text></svg>", 1, &d);
  ASSERT_EQ(d.status, DecodeStatus::kOk);
  const auto rows = InkRuns(d, false);
  ASSERT_EQ(rows.size(), 3u);
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_NEAR(rows[k].second, 40 + 40 * k, 3) << k;
}

TEST(SvgDecoder, PositionListsAreSpreadByCharacter) {
  const std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  struct Case {
    std::string in;
    const char* out;  // null: left alone
  } cases[] = {
      {"<text x=\"1 2\" y=\"5\">ab</text>",
       "<text x=\"1 2\" y=\"5\"><tspan x=\"1\" y=\"5\">a</tspan><tspan x=\"2\">b</tspan></text>"},
      // Past the list's end the text runs on; units are kept.
      {"<text><tspan x=\"1px,2px\">abc</tspan></text>",
       "<text><tspan x=\"1px,2px\"><tspan x=\"1px\">a</tspan><tspan x=\"2px\">b</tspan>c</tspan></text>"},
      // Collapsed white space takes no value; an entity is one character.
      {"<text x=\"1 2 3\">\n  a &amp;\n  b</text>",
       "<text x=\"1 2 3\">\n  <tspan x=\"1\">a</tspan><tspan x=\"2\"> </tspan><tspan x=\"3\">&amp;</tspan>\n  b</text>"},
      // A mark stays with its letter and takes an index of the list.
      {"<text x=\"1 2 3\">e\xCC\x81z</text>",
       "<text x=\"1 2 3\"><tspan x=\"1\">e\xCC\x81</tspan><tspan x=\"3\">z</tspan></text>"},
      // An inner list wins for its characters; the outer one goes on after.
      {"<text x=\"1 2 3\">a<tspan x=\"9\">b</tspan>c</text>",
       "<text x=\"1 2 3\"><tspan x=\"1\">a</tspan><tspan x=\"9\">b</tspan><tspan x=\"3\">c</tspan></text>"},
      {"<svg:text x=\"1 2\"><![CDATA[a<]]></svg:text>",
       "<svg:text x=\"1 2\"><svg:tspan x=\"1\">a</svg:tspan><svg:tspan x=\"2\">&lt;</svg:tspan></svg:text>"},
      {"<text x=\"1\" y=\"2\">ab</text>", nullptr},
      {"<text x=\"1 oops\">ab</text>", nullptr},
      {"<rect x=\"1 2\"/><text>ab</text>", nullptr},
      {"<text><textPath href=\"#p\" x=\"1 2\">ab</textPath></text>", nullptr},
      {"<text x=\"1 2\">a", "<text x=\"1 2\"><tspan x=\"1\">a</tspan>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string in = s + c.in + "</svg>";
    std::string out = "unchanged";
    const bool spread = imagecodecs::SpreadSvgTextPositions(Bytes(in), &out);
    if (!c.out) {
      EXPECT_FALSE(spread);
      EXPECT_EQ(out, "unchanged");
    } else {
      EXPECT_TRUE(spread);
      EXPECT_EQ(out, s + c.out + "</svg>");
    }
  }
}

}  // namespace

// The drawing library is loaded at the first drawing; a machine without it
// fails every drawing with the decoder's code (sizes included), and one
// that gains it back draws again.
TEST(SvgDecoder, WithoutTheLibrary) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"4\"/>";
  for (const char* missing : {"libsorvel-no-such-library.so.2", "libm.so.6"}) {
    imagecodecs::SetSvgLibraryForTesting(missing);
    Drawn d;
    Draw(svg, 1, &d);
    EXPECT_EQ(d.status, DecodeStatus::kInvalidData) << missing;
    imagecodecs::MemoryStream s(Bytes(svg));
    imagecodecs::ImageInfo info;
    EXPECT_EQ(imagecodecs::DecodeImage(&s, 1, DecodeMode::kBounds, nullptr, &info),
              DecodeStatus::kInvalidData)
        << missing;
  }
  imagecodecs::SetSvgLibraryForTesting(nullptr);
  Drawn d;
  Draw(svg, 1, &d);
  ASSERT_EQ(d.status, DecodeStatus::kOk);
  EXPECT_EQ(d.px.width(), 8);
}
