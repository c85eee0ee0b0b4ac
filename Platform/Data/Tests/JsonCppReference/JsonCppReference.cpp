// The JSON reader the kit had before it read through simdjson, on JsonCpp,
// kept to check the new one against: the fuzz harness and the tests read the
// same bytes through both.
#include "Platform/Data/Tests/JsonCppReference/JsonCppReference.h"

#include <json/json.h>

#include <memory>
#include <string_view>
#include <unordered_map>

namespace {

Ref<NSError> jsonError(const std::string& why) {
  return NSError::errorWithDomain_code_description(NSCocoaErrorDomain,
                                                   NSPropertyListReadCorruptError,
                                                   NSString::fromUTF8(why));
}

struct Converter {
  NSJSONReadingOptions options;
  std::string problem;
  // Keys repeat across the objects of an answer: one immutable string each
  // is shared rather than decoded again. The views point into the tree,
  // which outlives the converter.
  std::unordered_map<std::string_view, Ref<NSString>> keys;

  Ref<NSString> key(std::string_view utf8) {
    constexpr size_t kMaxShared = 32, kMaxEntries = 8192;
    if (utf8.size() > kMaxShared) return NSString::fromUTF8(utf8);
    auto it = keys.find(utf8);
    if (it != keys.end()) return it->second;
    auto s = NSString::fromUTF8(utf8);
    if (s && keys.size() < kMaxEntries) keys.emplace(utf8, s);
    return s;
  }

  Ref<NSString> text(const Json::Value& v) {
    const char* b = nullptr;
    const char* e = nullptr;
    v.getString(&b, &e);
    auto s = NSString::fromUTF8(std::string_view(b, static_cast<size_t>(e - b)));
    if (!s) {
      problem = "a string is not valid UTF-8";
      return nullptr;
    }
    if (options & NSJSONReadingMutableLeaves) return NSMutableString::stringWithString(s);
    return s;
  }

  id convert(const Json::Value& v) {
    switch (v.type()) {
      case Json::nullValue: return NSNull::null();
      case Json::booleanValue: return box(v.asBool());
      case Json::intValue: return box(static_cast<long long>(v.asInt64()));
      case Json::uintValue: return box(static_cast<unsigned long long>(v.asUInt64()));
      case Json::realValue: return box(v.asDouble());
      case Json::stringValue: return text(v);
      case Json::arrayValue: {
        std::vector<id> items;
        items.reserve(v.size());
        for (const auto& item : v) {
          id o = convert(item);
          if (!o) return nullptr;
          items.push_back(std::move(o));
        }
        if (options & NSJSONReadingMutableContainers)
          return NSMutableArray::arrayWithVector(std::move(items));
        return NSArray::arrayWithVector(std::move(items));
      }
      case Json::objectValue: {
        std::vector<NSDictionary::Entry> entries;
        entries.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) {
          const char* e = nullptr;
          const char* b = it.memberName(&e);
          auto name = key(std::string_view(b, static_cast<size_t>(e - b)));
          if (!name) {
            problem = "a key is not valid UTF-8";
            return nullptr;
          }
          id o = convert(*it);
          if (!o) return nullptr;
          entries.push_back({std::move(name), std::move(o)});
        }
        return NSDictionary::dictionaryWithEntries(std::move(entries),
                                                   options & NSJSONReadingMutableContainers);
      }
    }
    return nullptr;
  }
};

}  // namespace

id json_reference::JSONObjectWithData_options_error(const Ref<NSData>& data,
                                                   NSJSONReadingOptions options,
                                                   Ref<NSError>* error) {
  if (!data) {
    NSSetError(error, jsonError("no data"));
    return nullptr;
  }
  if (data->length() > kJSONMaxBytes) {
    NSSetError(error, jsonError("the JSON text is larger than the cap"));
    return nullptr;
  }
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Repeated keys are legal JSON: the last one wins, as readers agree.
  builder["rejectDupKeys"] = false;
  builder["strictRoot"] = !(options & NSJSONReadingAllowFragments);
  builder["stackLimit"] = kJSONMaxDepth;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const char* begin = static_cast<const char*>(data->bytes());
  if (!begin) begin = "";
  Json::Value root;
  std::string errs;
  bool ok = false;
  try {
    ok = reader->parse(begin, begin + data->length(), &root, &errs);
  } catch (const std::exception& e) {
    errs = e.what();  // the depth guard throws
  }
  if (!ok) {
    NSSetError(error, jsonError("the data is not JSON: " + errs));
    return nullptr;
  }
  if (!(options & NSJSONReadingAllowFragments) && !root.isObject() && !root.isArray()) {
    NSSetError(error, jsonError("the top-level value is not an object or an array"));
    return nullptr;
  }
  Converter c{options, {}, {}};
  id out = c.convert(root);
  if (!out) NSSetError(error, jsonError(c.problem.empty() ? "unreadable value" : c.problem));
  return out;
}

