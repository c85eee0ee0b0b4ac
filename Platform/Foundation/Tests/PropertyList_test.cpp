#include "Platform/Foundation/Tests/FaultWatch.h"

namespace {

using PropertyListTest = FoundationTest;

Ref<NSData> bytes(const std::string& s) { return NSData::dataWithBytes_length(s.data(), s.size()); }

id read(const std::string& xml, Ref<NSError>* error = nullptr, NSPropertyListReadOptions o = 0) {
  return NSPropertyListSerialization::propertyListWithData_options_format_error(bytes(xml), o, nullptr, error);
}

std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">" + body + "</plist>";
}

TEST_F(PropertyListTest, RoundTripKeepsEveryKind) {
  auto date = NSDate::dateWithTimeIntervalSince1970(1433145600);
  auto data = NSData::dataWithBytes_length("\x00\x01\xFE\xFF", 4);
  auto value = NSDictionary::of({
      {"bool"_ns, box(true)},
      {"int"_ns, box(-12)},
      {"big"_ns, box(18446744073709551615UL)},
      {"real"_ns, box(2.5)},
      {"whole real"_ns, box(3.0)},
      {"date"_ns, date},
      {"data"_ns, data},
      {"text"_ns, "<书> & \"quotes\""_ns},
      {"list"_ns, NSArray::of({box(false), NSArray::array(), NSDictionary::dictionary()})},
  });
  Ref<NSError> error;
  auto out = NSPropertyListSerialization::dataWithPropertyList_format_options_error(
      value, NSPropertyListXMLFormat_v1_0, 0, &error);
  ASSERT_TRUE(out) << error->description()->utf8();
  auto back = as<NSDictionary>(read(std::string(static_cast<const char*>(out->bytes()), out->length()), &error));
  ASSERT_TRUE(back) << error->description()->utf8();
  EXPECT_TRUE(back->isEqual(value));
  EXPECT_EQ(back->objectForKeyAs<NSNumber>("bool"_ns)->kind(), NSNumber::Kind::Bool);
  EXPECT_EQ(back->objectForKeyAs<NSNumber>("int"_ns)->kind(), NSNumber::Kind::Integer);
  EXPECT_EQ(back->objectForKeyAs<NSNumber>("big"_ns)->kind(), NSNumber::Kind::Unsigned);
  EXPECT_EQ(back->objectForKeyAs<NSNumber>("whole real"_ns)->kind(), NSNumber::Kind::Real);
  EXPECT_TRUE(back->objectForKeyAs<NSDate>("date"_ns)->isEqualToDate(date));
  EXPECT_FALSE(isKind<NSMutableDictionary>(id(back)));
  // Keys are written sorted, so equal values make equal files.
  std::string text(static_cast<const char*>(out->bytes()), out->length());
  EXPECT_LT(text.find("<key>big</key>"), text.find("<key>bool</key>"));
  EXPECT_NE(text.find("<real>3</real>"), std::string::npos);
  EXPECT_NE(text.find("<date>2015-06-01T08:00:00Z</date>"), std::string::npos);
}

TEST_F(PropertyListTest, DatesOfEveryYearTheFormatHolds) {
  for (double since1970 : {-62135596800.0 /* year 1 */, -47741270400.0 /* year 457 */, 0.0, 253402300799.0}) {
    auto date = NSDate::dateWithTimeIntervalSince1970(since1970);
    auto out = NSPropertyListSerialization::dataWithPropertyList_format_options_error(
        date, NSPropertyListXMLFormat_v1_0, 0, nullptr);
    ASSERT_TRUE(out) << since1970;
    auto back = as<NSDate>(read(std::string(static_cast<const char*>(out->bytes()), out->length())));
    ASSERT_TRUE(back) << since1970;
    EXPECT_TRUE(back->isEqualToDate(date)) << since1970;
  }
  // Year 10000 does not fit "YYYY": refused rather than written unreadable.
  EXPECT_FALSE(NSPropertyListSerialization::propertyList_isValidForFormat(
      NSDate::dateWithTimeIntervalSince1970(253402300800.0), NSPropertyListXMLFormat_v1_0));
}

TEST_F(PropertyListTest, ReadsWhatOthersWrite) {
  struct Case {
    const char* body;
    const char* description;
  } cases[] = {
      {"<integer>0x1F</integer>", "31"},
      {"<integer> -5 </integer>", "-5"},
      {"<real>-infinity</real>", "-inf"},
      {"<real>1e3</real>", "1000"},
      {"<string>a&lt;b&#x4E66;</string>", "a<b书"},
      {"<string><![CDATA[<raw>]]></string>", "<raw>"},
      {"<data>AAEC\n  Aw==</data>", "<00010203>"},
      {"<dict><key>k</key><true/><!-- note --></dict>", "{\n    k = 1;\n}"},
  };
  for (const auto& c : cases) {
    Ref<NSError> error;
    id v = read(plist(c.body), &error);
    ASSERT_TRUE(v) << c.body << ": " << error->localizedDescription()->utf8();
    EXPECT_EQ(v->description()->utf8(), c.description) << c.body;
  }
  // A bare value without <plist> reads too.
  EXPECT_TRUE(as<NSString>(read("<string>x</string>")));
  auto mut = read(plist("<dict><key>a</key><array/></dict>"), nullptr, NSPropertyListMutableContainers);
  EXPECT_TRUE(isKind<NSMutableDictionary>(mut));
  EXPECT_TRUE(isKind<NSMutableArray>(as<NSDictionary>(mut)->objectForKey("a"_ns)));
}

TEST_F(PropertyListTest, RejectsBadInputWithAnError) {
  const char* bad[] = {
      "",
      "not xml",
      "bplist00\x01\x02",
      "<plist><integer>12abc</integer></plist>",
      "<plist><integer>99999999999999999999</integer></plist>",
      "<plist><real>one</real></plist>",
      "<plist><date>2015-06-01</date></plist>",
      "<plist><data>@@@@</data></plist>",
      "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><string>no key</string></dict></plist>",
      "<plist><dict><key>a</key><key>b</key><true/></dict></plist>",
      "<plist><string>a</string><string>b</string></plist>",
      "<plist><set/></plist>",
      "<plist><true>x</true></plist>",
      "<plist><array><string>unclosed</array></plist>",
      "<plist>text<string>a</string></plist>",
      "<plist><string>\xFF</string></plist>",
      "<plist><key>outside</key></plist>",
  };
  for (const char* b : bad) {
    Ref<NSError> error;
    EXPECT_FALSE(read(b, &error)) << b;
    ASSERT_TRUE(error) << b;
    EXPECT_EQ(error->code(), NSPropertyListReadCorruptError) << b;
  }
}

TEST_F(PropertyListTest, NoEntitiesNoDeclarationsAndBoundedDepth) {
  // An entity bomb: definitions are refused before any expansion.
  std::string bomb =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a \"aaaaaaaaaa\">\n"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>\n"
      "<plist><string>&c;</string></plist>";
  Ref<NSError> error;
  EXPECT_FALSE(read(bomb, &error));
  // An external entity (a file on the machine) is never read.
  std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
      "<plist><string>&x;</string></plist>";
  EXPECT_FALSE(read(external, &error));
  EXPECT_FALSE(read(plist("<string>&undefined;</string>"), &error));
  EXPECT_FALSE(read("<!DOCTYPE plist [<!ELEMENT plist ANY>]><plist><true/></plist>", &error));

  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s;
  };
  // <plist> counts as one level.
  EXPECT_TRUE(read(plist(nested(kPropertyListMaxDepth - 1)), &error));
  EXPECT_FALSE(read(plist(nested(kPropertyListMaxDepth)), &error));
  EXPECT_FALSE(read(nested(100000), &error));

  // Writing refuses what a reader could not read back.
  EXPECT_FALSE(NSPropertyListSerialization::propertyList_isValidForFormat(NSNull::null(), NSPropertyListXMLFormat_v1_0));
  EXPECT_FALSE(NSPropertyListSerialization::propertyList_isValidForFormat(NSDictionary::of({{box(1), box(2)}}),
                                                                         NSPropertyListXMLFormat_v1_0));
  EXPECT_FALSE(NSPropertyListSerialization::propertyList_isValidForFormat(NSString::fromUTF16(u"bell\u0007"),
                                                                         NSPropertyListXMLFormat_v1_0));
  EXPECT_FALSE(NSPropertyListSerialization::propertyList_isValidForFormat(box(1), NSPropertyListBinaryFormat_v1_0));
  auto loop = NSMutableArray::array();
  loop->addObject(loop);
  EXPECT_FALSE(NSPropertyListSerialization::propertyList_isValidForFormat(loop, NSPropertyListXMLFormat_v1_0));
  loop->removeAllObjects();
}

TEST_F(PropertyListTest, SizeCap) {
  std::string big = plist("<string>" + std::string(kPropertyListMaxBytes, 'a') + "</string>");
  Ref<NSError> error;
  EXPECT_FALSE(read(big, &error));
  ASSERT_TRUE(error);
  EXPECT_NE(error->localizedDescription()->utf8().find("limit"), std::string::npos);
}

}  // namespace
