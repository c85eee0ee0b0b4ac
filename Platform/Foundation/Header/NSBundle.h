// Bundles: a folder of resources with an Info.plist, localized in
// "<language>.lproj" folders whose "<table>.strings" files hold the texts.
// The main bundle's folder is set by the host or the tests (else
// $SORVEL_BUNDLE, else the working folder).
#pragma once

#include <mutex>
#include <unordered_map>

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSURL.h"

class NSBundle : public NSObject {
  NS_CLASS(NSBundle, NSObject)
 public:
  static Ref<NSBundle> mainBundle();
  static void setMainBundlePath(const Ref<NSString>& path);
  static Ref<NSBundle> bundleWithPath(const Ref<NSString>& path);
  Ref<NSBundle> initWithPath(const Ref<NSString>& path);

  Ref<NSString> bundlePath() const { return path_; }
  Ref<NSString> resourcePath() const { return path_; }
  Ref<NSURL> bundleURL() const { return NSURL::fileURLWithPath_isDirectory(path_, true); }
  Ref<NSString> bundleIdentifier() const;
  // Info.plist (empty when there is none or it cannot be read).
  Ref<NSDictionary> infoDictionary() const;
  id objectForInfoDictionaryKey(const Ref<NSString>& key) const;
  // The bundle's languages that the user prefers, best first.
  Ref<NSArray> preferredLocalizations() const;
  Ref<NSArray> localizations() const;
  Ref<NSString> developmentLocalization() const;

  // The file, looked for in the folder (or subfolder) and then in the
  // preferred languages' .lproj folders; nil when absent.
  Ref<NSString> pathForResource_ofType(const Ref<NSString>& name, const Ref<NSString>& type) const;
  Ref<NSString> pathForResource_ofType_inDirectory(const Ref<NSString>& name, const Ref<NSString>& type,
                                                   const Ref<NSString>& directory) const;
  Ref<NSArray> pathsForResourcesOfType_inDirectory(const Ref<NSString>& type,
                                                   const Ref<NSString>& directory) const;
  Ref<NSURL> URLForResource_withExtension(const Ref<NSString>& name, const Ref<NSString>& ext) const;

  // The text of key in table ("Localizable" when nil) for the preferred
  // language; else value when it is not empty; else the key.
  Ref<NSString> localizedStringForKey_value_table(const Ref<NSString>& key, const Ref<NSString>& value,
                                                  const Ref<NSString>& table) const;
  // Drops the texts read so far (the language changed).
  void flushLocalizedStrings();

  // Reads a strings file: "key" = "value"; pairs with C comments, or an
  // XML property list. nil for text that is neither.
  static Ref<NSDictionary> dictionaryFromStringsFileData(const Ref<NSData>& data);

 private:
  Ref<NSString> path_;
  mutable std::mutex mutex_;
  mutable Ref<NSDictionary> info_;
  mutable std::unordered_map<std::string, Ref<NSDictionary>> tables_;
};

// NSLocalizedString(key, comment): the main bundle's Localizable text.
Ref<NSString> NSLocalizedString(const Ref<NSString>& key, const Ref<NSString>& comment);
Ref<NSString> NSLocalizedStringFromTable(const Ref<NSString>& key, const Ref<NSString>& table,
                                         const Ref<NSString>& comment);
