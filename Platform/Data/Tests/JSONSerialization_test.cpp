#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/XMLDocument.h"
#include "Platform/Data/Tests/JsonCppReference/JsonCppReference.h"

namespace {

namespace fs = std::filesystem;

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

// ---- the reader beside the earlier one (JsonCpp)

namespace equivalence {

struct Read {
  bool ok = false;
  std::string text;  // the written form: keeps integers and doubles apart
  bool mutableRoot = false;
};

Read readWith(bool reference, const std::string& bytes, NSJSONReadingOptions options) {
  auto d = NSData::dataWithBytes_length(bytes.data(), bytes.size());
  Ref<NSError> error;
  id o = reference ? json_reference::JSONObjectWithData_options_error(d, options, &error)
                   : NSJSONSerialization::JSONObjectWithData_options_error(d, options, &error);
  Read r;
  r.ok = o != nullptr;
  if (!o) {
    EXPECT_TRUE(error);
    return r;
  }
  r.text = write(o, NSJSONWritingFragmentsAllowed);
  // The kit's writer writes what the earlier one did, byte for byte.
  auto earlier = json_reference::dataWithJSONObject_options_error(o, NSJSONWritingFragmentsAllowed,
                                                                  nullptr);
  EXPECT_EQ(r.text, earlier ? std::string(static_cast<const char*>(earlier->bytes()),
                                          earlier->length())
                            : "<nil>");
  r.mutableRoot = isKind<NSMutableDictionary>(o) || isKind<NSMutableArray>(o);
  return r;
}

void expectSame(const std::string& bytes, NSJSONReadingOptions options, const std::string& what,
                int valid = -1) {
  Read ours = readWith(false, bytes, options), theirs = readWith(true, bytes, options);
  if (valid >= 0) {
    EXPECT_EQ(ours.ok, valid == 1) << what;
  }
  EXPECT_EQ(ours.ok, theirs.ok) << what;
  EXPECT_EQ(ours.text, theirs.text) << what;
  EXPECT_EQ(ours.mutableRoot, theirs.mutableRoot) << what;
}

// Every non-ASCII character as a \u escape (pairs past the BMP), as
// servers that escape everything send it.
std::string asciiEscaped(const std::string& json) {
  std::string out;
  auto s = NSString::fromUTF8(json);
  for (NSUInteger i = 0; i < s->length(); ++i) {
    unichar c = s->characterAtIndex(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace equivalence

TEST(JSONSerialization, ReadsAsTheEarlierReaderDid) {
  // The value inside the innermost array counts as a level.
  std::string deep(kJSONMaxDepth - 1, '[');
  deep += "1" + std::string(kJSONMaxDepth - 1, ']');
  std::string tooDeep = "[" + deep + "]";
  struct Case {
    std::string text;
    NSJSONReadingOptions options;
    bool valid = true;
  };
  const Case cases[] = {
      {R"({"i":-9223372036854775808,"u":18446744073709551615,"z":-0,"d":-0.0,"e":1E5,"f":4.9e-324})", 0},
      {R"([18446744073709551616,-9223372036854775809,123456789012345678901234567890,1e-400])", 0},
      {R"(["big \"18446744073709551616\" in a string",18446744073709551616.5,1844674407370955161600e-2])", 0},
      {R"(["\u0000\b\f\n\r\t\/\\\"","\ud83d\ude00","\u00e9\u4e2d","é中😀"])", 0},
      {R"({"a":1,"a":{"b":[]},"":{},"\u0061":3})", 0},
      {"\xef\xbb\xbf{\"bom\":true}", 0},
      {" \t\r\n[ 1 , {} , [ ] ] \n", 0},
      {R"({"m":[{"n":"x"}]})", NSJSONReadingMutableContainers},
      {R"({"m":["x"]})", NSJSONReadingMutableLeaves},
      {"\"fragment\"", NSJSONReadingAllowFragments},
      {"12", NSJSONReadingAllowFragments},
      {"null", NSJSONReadingAllowFragments},
      {"12", 0, false},
      {deep, 0},
      {tooDeep, 0, false},
      {"[1e400]", 0, false},
      {"{\"a\" 1}", 0, false},
      {"[\"\xc3\"]", 0, false},
  };
  for (const auto& c : cases)
    equivalence::expectSame(c.text, c.options, c.text.substr(0, 60), c.valid ? 1 : 0);

  // What the earlier reader took but is not JSON: the reader refuses it.
  const char* notJson[] = {"[01]", "[1.]", "[-]", "[\"a\tb\"]", "[\"\\ud800\\u0041\"]",
                           "[\"\\udc00\"]"};
  for (const char* t : notJson) {
    EXPECT_FALSE(parse(t)) << t;
  }
  EXPECT_FALSE(parse(std::string("[1]\0", 4)));
}

// Keys and short values met again are shared, found by their bytes as whole
// words: texts of each length that differ in a single byte, wherever it
// sits, each seen several times as keys and as values, stay apart.
TEST(JSONSerialization, SharedTextsThatDifferInOneByteStayApart) {
  for (size_t n = 1; n <= 34; ++n) {
    const std::string plain(n, 'a');
    std::string text = "[";
    for (int round = 0; round < 3; ++round)
      for (size_t at = 0; at < n; ++at) {
        std::string other = plain;
        other[at] = 'b';
        text += "{\"" + plain + "\":\"" + other + "\",\"" + other + "\":\"" + plain + "\"},";
      }
    text.back() = ']';
    equivalence::expectSame(text, 0, "length " + std::to_string(n), 1);
  }
}

// The fuzz corpus, and catalogues made from the corpus books' package files
// (their metadata and manifests as a service would list them), read the same
// through both readers, raw UTF-8 and with every character escaped.
TEST(JSONSerialization, CorpusAndCatalogueReadTheSameThroughBothReaders) {
  int files = 0;
  for (const auto& f : fs::directory_iterator(fs::path(SORVEL_TESTDATA) / "fuzz" / "json_read")) {
    std::ifstream in(f.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = f.path().filename().string();
    for (NSJSONReadingOptions o : {NSJSONReadingOptions{0}, NSJSONReadingAllowFragments}) {
      if (name.rfind("not_json", 0) == 0)  // what only the earlier reader took
        EXPECT_FALSE(equivalence::readWith(false, bytes, o).ok) << name;
      else
        equivalence::expectSame(bytes, o, name);
    }
    ++files;
  }
  EXPECT_GE(files, 4);

  fs::path corpus = fs::path(SORVEL_CORPUS) / "epub";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::function<id(const Ref<XMLElement>&, int)> toJson = [&](const Ref<XMLElement>& e, int index) -> id {
    auto node = NSMutableDictionary::dictionary();
    node->setObject_forKey(e->name(), "name"_ns);
    node->setObject_forKey(box(index), "index"_ns);
    node->setObject_forKey(box(index * 0.37 - 3), "weight"_ns);
    node->setObject_forKey(box(index % 2 == 0), "even"_ns);
    auto attrs = NSMutableDictionary::dictionary();
    auto list = e->attributes();
    for (NSUInteger i = 0; list && i < list->count(); ++i) {
      auto a = as<XMLNode>(list->objectAtIndex(i));
      attrs->setObject_forKey(a->stringValue(), a->name());
    }
    node->setObject_forKey(attrs, "attributes"_ns);
    auto kids = NSMutableArray::array();
    auto children = e->children();
    int k = 0;
    for (NSUInteger i = 0; children && i < children->count(); ++i) {
      if (auto c = as<XMLElement>(children->objectAtIndex(i))) kids->addObject(toJson(c, k++));
    }
    if (kids->count() == 0) {
      auto text = e->stringValue();
      node->setObject_forKey(text ? id(text) : id(NSNull::null()), "text"_ns);
    } else {
      node->setObject_forKey(kids, "children"_ns);
    }
    return node;
  };
  auto catalogue = NSMutableArray::array();
  for (const auto& book : fs::directory_iterator(corpus)) {
    if (book.path().extension() != ".epub") continue;
    auto zip = LibZipArchive::new_();
    ASSERT_TRUE(zip->UnzipOpenFile(NSString::fromUTF8(book.path().string())));
    for (const auto& info : zip->entryInfos()) {
      if (fs::path(info.name).extension() != ".opf") continue;
      ASSERT_TRUE(zip->locateFileInZip(NSString::fromUTF8(info.name)));
      auto doc = XMLDocument::alloc()->initWithData_error(zip->readCurrentFileData(nullptr), nullptr);
      ASSERT_TRUE(doc) << info.name;
      auto entry = NSMutableDictionary::dictionary();
      entry->setObject_forKey(NSString::fromUTF8(book.path().filename().string()), "book"_ns);
      entry->setObject_forKey(box(static_cast<unsigned long long>(info.uncompressedSize)), "bytes"_ns);
      entry->setObject_forKey(toJson(doc->rootElement(), 0), "package"_ns);
      catalogue->addObject(entry);
    }
  }
  ASSERT_GE(catalogue->count(), 10u);
  std::string raw = write(catalogue);
  std::string pretty = write(catalogue, NSJSONWritingPrettyPrinted);
  // The compact text is the earlier writer's, byte for byte.
  auto earlier = json_reference::dataWithJSONObject_options_error(catalogue, 0, nullptr);
  ASSERT_TRUE(earlier);
  EXPECT_EQ(raw, std::string(static_cast<const char*>(earlier->bytes()), earlier->length()));
  for (const std::string& text : {raw, pretty, equivalence::asciiEscaped(raw)}) {
    equivalence::expectSame(text, 0, "catalogue of " + std::to_string(text.size()) + " bytes", 1);
    EXPECT_TRUE(parse(text)->isEqual(catalogue));
  }
}

namespace {

// Large texts share one parser, let go after a while; a second thread that
// reads a large text meanwhile gets its own, and both read correctly.
TEST(JSONSerialization, LargeTextsReadAlikeOnSeveralThreads) {
  std::string text = "[";
  for (int i = 0; text.size() < (3u << 20); ++i) {
    if (i) text += ',';
    text += "{\"id\":\"b" + std::to_string(i) + "\",\"n\":" + std::to_string(i) + ",\"tag\":\"novel\"}";
  }
  text += "]";
  std::string expected = equivalence::readWith(true, text, 0).text;
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> got(4);
  auto group = dispatch_group_create();
  for (size_t i = 0; i < got.size(); ++i)
    dispatch_group_async(group, dispatch_get_global_queue(0, 0),
                         [&, i] { got[i] = equivalence::readWith(false, text, 0).text; });
  EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
  for (const auto& g : got) EXPECT_EQ(g, expected);
  RunLoop::main().advance(5);  // the shared parser is let go
  EXPECT_EQ(equivalence::readWith(false, text, 0).text, expected);
  RunLoop::main().advance(5);
}

}  // namespace
