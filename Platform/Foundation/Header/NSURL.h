// URLs after RFC 3986: parsed into their parts (kept percent-encoded),
// resolved against a base, and file URLs for paths. URLWithString answers
// nil for text with characters a URL cannot hold (spaces, non-ASCII).
#pragma once

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSError.h"

class NSNumber;

inline constexpr NSConstantString NSURLIsExcludedFromBackupKey{"NSURLIsExcludedFromBackupKey"};
inline constexpr NSConstantString NSURLIsDirectoryKey{"NSURLIsDirectoryKey"};
inline constexpr NSConstantString NSURLFileSizeKey{"NSURLFileSizeKey"};
inline constexpr NSConstantString NSURLFileScheme{"file"};

class NSURL : public NSObject {
  NS_CLASS(NSURL, NSObject)
 public:
  static Ref<NSURL> URLWithString(const Ref<NSString>& s);
  static Ref<NSURL> URLWithString_relativeToURL(const Ref<NSString>& s, const Ref<NSURL>& base);
  static Ref<NSURL> fileURLWithPath(const Ref<NSString>& path);
  static Ref<NSURL> fileURLWithPath_isDirectory(const Ref<NSString>& path, bool directory);
  Ref<NSURL> initWithString(const Ref<NSString>& s);
  Ref<NSURL> initWithString_relativeToURL(const Ref<NSString>& s, const Ref<NSURL>& base);

  Ref<NSString> absoluteString() const;
  Ref<NSString> relativeString() const { return string_; }
  Ref<NSURL> baseURL() const { return base_; }
  Ref<NSURL> absoluteURL() const;
  // The parts of the absolute URL; nil for a part that is not there.
  Ref<NSString> scheme() const;
  Ref<NSString> user() const;
  Ref<NSString> password() const;
  Ref<NSString> host() const;
  Ref<NSNumber> port() const;
  // The path, percent escapes decoded ("" when there is none).
  Ref<NSString> path() const;
  Ref<NSString> query() const;
  Ref<NSString> fragment() const;
  Ref<NSString> resourceSpecifier() const;
  Ref<NSString> lastPathComponent() const;
  Ref<NSString> pathExtension() const;
  Ref<NSArray> pathComponents() const;
  bool isFileURL() const;
  bool hasDirectoryPath() const;
  Ref<NSURL> URLByAppendingPathComponent(const Ref<NSString>& component) const;
  Ref<NSURL> URLByAppendingPathExtension(const Ref<NSString>& extension) const;
  Ref<NSURL> URLByDeletingLastPathComponent() const;
  Ref<NSURL> URLByDeletingPathExtension() const;
  Ref<NSURL> standardizedURL() const;
  bool isEqualToURL(const Ref<NSURL>& other) const;

  // Resource values of file URLs: backup exclusion (an extended attribute
  // of the file), directory and size.
  bool setResourceValue_forKey_error(const id& value, const Ref<NSString>& key,
                                     Ref<NSError>* error) const;
  bool getResourceValue_forKey_error(id* value, const Ref<NSString>& key,
                                     Ref<NSError>* error) const;

  Ref<NSString> description() const override { return absoluteString(); }
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override { return ref(); }

  // The parts of a URL text, each raw (still percent-encoded).
  struct Parts {
    Ref<NSString> scheme, user, password, host, port, path, query, fragment;
    bool hasAuthority = false;
  };
  static bool parse(const std::u16string& text, Parts* out);
  const Parts& parts() const { return parts_; }

 private:
  Ref<NSString> string_;
  Ref<NSURL> base_;
  Parts parts_;  // of the absolute URL
};

class NSURLQueryItem : public NSObject {
  NS_CLASS(NSURLQueryItem, NSObject)
 public:
  static Ref<NSURLQueryItem> queryItemWithName_value(const Ref<NSString>& name,
                                                      const Ref<NSString>& value);
  Ref<NSString> name() const { return name_; }
  Ref<NSString> value() const { return value_; }
  bool isEqual(const id& other) const override;

 private:
  Ref<NSString> name_, value_;
};

class NSURLComponents : public NSObject {
  NS_CLASS(NSURLComponents, NSObject)
 public:
  static Ref<NSURLComponents> componentsWithString(const Ref<NSString>& s);
  static Ref<NSURLComponents> componentsWithURL_resolvingAgainstBaseURL(const Ref<NSURL>& url,
                                                                        bool resolve);
  Ref<NSURLComponents> init() { return self(); }

  // Decoded parts; the setters encode what must be.
  Ref<NSString> scheme() const { return scheme_; }
  void setScheme(const Ref<NSString>& s) { scheme_ = s; }
  Ref<NSString> user() const;
  void setUser(const Ref<NSString>& s);
  Ref<NSString> password() const;
  void setPassword(const Ref<NSString>& s);
  Ref<NSString> host() const;
  void setHost(const Ref<NSString>& s);
  Ref<NSNumber> port() const { return port_; }
  void setPort(const Ref<NSNumber>& p) { port_ = p; }
  Ref<NSString> path() const;
  void setPath(const Ref<NSString>& s);
  Ref<NSString> query() const;
  void setQuery(const Ref<NSString>& s);
  Ref<NSString> fragment() const;
  void setFragment(const Ref<NSString>& s);
  Ref<NSString> percentEncodedQuery() const { return query_; }
  void setPercentEncodedQuery(const Ref<NSString>& s) { query_ = s; }
  Ref<NSString> percentEncodedPath() const { return path_; }
  void setPercentEncodedPath(const Ref<NSString>& s) { path_ = s; }
  // name=value pairs of the query, decoded ("+" stays "+").
  Ref<NSArray> queryItems() const;
  void setQueryItems(const Ref<NSArray>& items);

  Ref<NSURL> URL() const;
  Ref<NSString> string() const;

 private:
  Ref<NSString> scheme_, user_, password_, host_, path_, query_, fragment_;
  Ref<NSNumber> port_;
};
