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
