// The JSON reader and writer the kit had before it read through simdjson,
// on JsonCpp, kept to check the new ones against: the fuzz harness and the
// tests read the same bytes through both readers, and the tests compare the
// writers' texts.
#include "Platform/Data/Tests/JsonCppReference/JsonCppReference.h"

#include <json/json.h>

#include <cmath>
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


namespace {
bool toJson(const id& o, Json::Value* out, int depth, std::string* why) {
  if (depth > kJSONMaxDepth) {
    *why = "nested too deep";
    return false;
  }
  if (!o || isKind<NSNull>(o)) {
    *out = Json::Value(Json::nullValue);
  } else if (auto n = as<NSNumber>(o)) {
    if (n->isBool()) {
      *out = Json::Value(n->boolValue());
    } else if (n->isReal()) {
      double d = n->doubleValue();
      if (!std::isfinite(d)) {
        *why = "a number is not finite";
        return false;
      }
      *out = Json::Value(d);
    } else if (n->kind() == NSNumber::Kind::Unsigned) {
      *out = Json::Value(static_cast<Json::UInt64>(n->unsignedLongLongValue()));
    } else {
      *out = Json::Value(static_cast<Json::Int64>(n->longLongValue()));
    }
  } else if (auto s = as<NSString>(o)) {
    std::string t = s->utf8();
    *out = Json::Value(t.data(), t.data() + t.size());
  } else if (auto a = as<NSArray>(o)) {
    *out = Json::Value(Json::arrayValue);
    for (const auto& item : *a) {
      Json::Value v;
      if (!toJson(item, &v, depth + 1, why)) return false;
      out->append(std::move(v));
    }
  } else if (auto d = as<NSDictionary>(o)) {
    *out = Json::Value(Json::objectValue);
    bool ok = true;
    d->enumerateKeysAndObjectsUsingBlock([&](const id& k, const id& v, bool* stop) {
      auto key = as<NSString>(k);
      if (!key) {
        *why = "a key is not a string";
        ok = false;
        *stop = true;
        return;
      }
      Json::Value jv;
      if (!toJson(v, &jv, depth + 1, why)) {
        ok = false;
        *stop = true;
        return;
      }
      std::string kt = key->utf8();
      (*out)[kt] = std::move(jv);
    });
    return ok;
  } else {
    *why = std::string("a ") + o->className()->utf8() + " has no JSON form";
    return false;
  }
  return true;
}

}  // namespace

Ref<NSData> json_reference::dataWithJSONObject_options_error(const id& object,
                                                            NSJSONWritingOptions options,
                                                            Ref<NSError>* error) {
  if (!(options & NSJSONWritingFragmentsAllowed) && !isKind<NSArray>(object) &&
      !isKind<NSDictionary>(object)) {
    NSSetError(error, jsonError("the top-level object is not an array or a dictionary"));
    return nullptr;
  }
  Json::Value root;
  std::string why;
  if (!toJson(object, &root, 1, &why)) {
    NSSetError(error, jsonError("invalid JSON object: " + why));
    return nullptr;
  }
  Json::StreamWriterBuilder w;
  w["indentation"] = (options & NSJSONWritingPrettyPrinted) ? "  " : "";
  w["emitUTF8"] = true;
  w["precision"] = 17;
  std::string out = Json::writeString(w, root);
  // JsonCpp's objects keep their keys sorted, which is what SortedKeys asks.
  return NSData::dataWithBytes_length(out.data(), out.size());
}

