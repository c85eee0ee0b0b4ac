// Placeholder covers by a record's file name, cover sizes by the device.
#include "Classes/BaseModule/Readable/Header/NSDictionary_Readable.h"

#include <gtest/gtest.h>

#include "Platform/TestKit/Header/TestKit.h"

namespace {

class ReadableTest : public TestKit::UITestCase {};

TEST_F(ReadableTest, CoversByExtensionAndSpecsByDevice) {
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  auto cover = [](const id& name) {
    return NSDictionary_Readable::defaultCover(name ? NSDictionary::of({{"name"_ns, name}}) : NSDictionary::dictionary());
  };
  struct Case {
    id name;
    const char* image;
  } cases[] = {
      {"notes.TXT"_ns, "v3_format_txt_cover"},
      {"whale.epub"_ns, "v3_format_epub_cover"},
      {"a.b.Pdf"_ns, "v3_format_pdf_cover"},
      {"comic.cbz"_ns, "bookcover_default"},
      {NSNumber::numberWithInt(3), "bookcover_default"},  // not a name
      {nullptr, "bookcover_default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    auto want = UIImage::imageNamed(NSString::fromUTF8(c.image));
    ASSERT_TRUE(want);
    EXPECT_EQ(cover(c.name), want);
  }
  EXPECT_EQ(NSDictionary_Readable::getCoverSpec(nullptr)->utf8(), "s");
  TestKit::useProfile("ipad");
  EXPECT_EQ(NSDictionary_Readable::getCoverSpec(nullptr)->utf8(), "m");
}

}  // namespace
