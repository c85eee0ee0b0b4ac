#include <gtest/gtest.h>

#include <string>

#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

id parse(const std::string& text, NSJSONReadingOptions options = 0, Ref<NSError>* error = nullptr) {
  return NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(text.data(), text.size()), options, error);
}

std::string write(const id& o, NSJSONWritingOptions options = 0) {
  Ref<NSError> error;
  auto d = NSJSONSerialization::dataWithJSONObject_options_error(o, options, &error);
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "<nil>";
}

TEST(JSONSerialization, ReadsTheStoreAnswerShapes) {
  Ref<NSError> error;
  auto root = as<NSDictionary>(parse(
      R"({"result":0,"book":{"price":1.5,"title":"\u4e66 \"x\"","trial":true,"cover":null,)"
      R"("kernel":18446744073709551615,"district":-2},"list":[1,[2,[3]]]})",
      0, &error));
  ASSERT_TRUE(root) << error->localizedDescription()->utf8();
  auto book = root->objectForKeyAs<NSDictionary>("book"_ns);
  EXPECT_EQ(root->objectForKeyAs<NSNumber>("result"_ns)->intValue(), 0);
  EXPECT_DOUBLE_EQ(book->objectForKeyAs<NSNumber>("price"_ns)->doubleValue(), 1.5);
  EXPECT_EQ(book->objectForKeyAs<NSString>("title"_ns)->utf8(), "\xe4\xb9\xa6 \"x\"");
  EXPECT_TRUE(book->objectForKeyAs<NSNumber>("trial"_ns)->isBool());
  EXPECT_TRUE(isKind<NSNull>(book->objectForKey("cover"_ns)));
  EXPECT_EQ(book->objectForKeyAs<NSNumber>("kernel"_ns)->unsignedLongLongValue(),
            18446744073709551615ull);
  EXPECT_EQ(book->objectForKeyAs<NSNumber>("district"_ns)->intValue(), -2);
  EXPECT_FALSE(isKind<NSMutableDictionary>(root));
  auto mut = parse(R"({"a":[1]})", NSJSONReadingMutableContainers);
  EXPECT_TRUE(isKind<NSMutableDictionary>(mut));
}

// Keys met again are shared: each object must still get its own values, and
// keys that differ only past a prefix or by an escaped NUL stay apart.
TEST(JSONSerialization, RepeatedKeysKeepTheirObjectsApart) {
  auto list = as<NSArray>(parse(R"([{"id":"a","i":1,"id\u0000":2},{"id":"b","i":3,"idx":4},)"
                                R"({"a-key-longer-than-the-shared-limit-of-keys":5}])"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 3u);
  auto first = as<NSDictionary>(list->objectAtIndex(0));
  auto second = as<NSDictionary>(list->objectAtIndex(1));
  EXPECT_EQ(first->objectForKeyAs<NSString>("id"_ns)->utf8(), "a");
  EXPECT_EQ(second->objectForKeyAs<NSString>("id"_ns)->utf8(), "b");
  EXPECT_EQ(first->count(), 3u);
  EXPECT_EQ(first->objectForKeyAs<NSNumber>(NSString::fromUTF8(std::string("id\0", 3)))->intValue(),
            2);
  EXPECT_EQ(second->objectForKeyAs<NSNumber>("idx"_ns)->intValue(), 4);
  EXPECT_FALSE(second->objectForKey(NSString::fromUTF8(std::string("id\0", 3))));
  EXPECT_EQ(as<NSDictionary>(list->objectAtIndex(2))
                ->objectForKeyAs<NSNumber>("a-key-longer-than-the-shared-limit-of-keys"_ns)
                ->intValue(),
            5);
}

TEST(JSONSerialization, RefusesWhatIsNotStrictJSON) {
  std::string deep(kJSONMaxDepth + 1, '[');
  deep += std::string(kJSONMaxDepth + 1, ']');
  std::string okDeep(kJSONMaxDepth - 1, '[');
  okDeep += std::string(kJSONMaxDepth - 1, ']');
  struct Case {
    std::string text;
    NSJSONReadingOptions options;
    bool parses;
  };
  const Case cases[] = {
      {"{\"a\":1,}", 0, false},                 // trailing comma
      {"// c\n{}", 0, false},                   // comment
      {"{'a':1}", 0, false},                    // single quotes
      {"{} {}", 0, false},                      // something after the value
      {"\"text\"", 0, false},                   // a fragment without the option
      {"\"text\"", NSJSONReadingAllowFragments, true},
      {"[NaN]", 0, false},                      // not a JSON number
      {"[\"\xff\"]", 0, false},                 // not UTF-8
      {"", 0, false},
      {deep, 0, false},                         // past the depth cap
      {okDeep, 0, true},
      {"{\"a\":1,\"a\":2}", 0, true},           // repeated key: the last wins
  };
  for (const auto& c : cases) {
    Ref<NSError> error;
    id o = parse(c.text, c.options, &error);
    EXPECT_EQ(o != nullptr, c.parses) << c.text.substr(0, 40);
    if (!c.parses) {
      EXPECT_TRUE(error) << c.text.substr(0, 40);
    }
  }
  EXPECT_EQ(as<NSDictionary>(parse("{\"a\":1,\"a\":2}"))->objectForKeyAs<NSNumber>("a"_ns)->intValue(),
            2);
}

TEST(JSONSerialization, WritesAndRefusesWhatHasNoJSONForm) {
  auto o = NSDictionary::of({{"b"_ns, NSArray::of({box(1), box(2.5), box(true), NSNull::null()})},
                             {"a"_ns, "\xe4\xb9\xa6\n\""_ns}});
  EXPECT_EQ(write(o, NSJSONWritingSortedKeys), "{\"a\":\"\xe4\xb9\xa6\\n\\\"\",\"b\":[1,2.5,true,null]}");
  EXPECT_EQ(write(o, NSJSONWritingPrettyPrinted).find('\n') != std::string::npos, true);
  id back = parse(write(o));
  EXPECT_TRUE(as<NSDictionary>(back)->isEqualToDictionary(o));

  EXPECT_FALSE(NSJSONSerialization::isValidJSONObject("x"_ns));
  EXPECT_FALSE(NSJSONSerialization::isValidJSONObject(NSArray::of({box(std::nan(""))})));
  EXPECT_FALSE(NSJSONSerialization::isValidJSONObject(NSDictionary::of({{box(1), box(2)}})));
  EXPECT_FALSE(NSJSONSerialization::isValidJSONObject(NSArray::of({NSDate::date()})));
  EXPECT_TRUE(NSJSONSerialization::isValidJSONObject(o));
  EXPECT_EQ(write("x"_ns), "<nil>");
  EXPECT_EQ(write("x"_ns, NSJSONWritingFragmentsAllowed), "\"x\"");
}

}  // namespace
