// The page-info file of a book: the pagination of each page-break
// environment, kept with what it was laid out under so that a stale one is
// dropped or left unused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Platform/Foundation/Header/Foundation.h"

// What a pagination depends on, written into the file and checked on read.
struct QVPageInfoSettings {
  std::string revision = "0";
  std::string kernelVersion;
  // Seconds since 1970; only whole seconds are written and compared.
  double fileDate = 0;
  std::string bodyChFont, defaultChFont, defaultEnFont;
  int64_t readingStyle = 1;
  float lineGap = 0, paraSpacing = 0, firstLineIndent = 0;
  CGRect pageCrop = CGRectMake(0, 0, 1, 1);
  bool pageCropMirror = false;
};

enum class QVPageInfoVerdict {
  kMissing,  // no file
  kDeleted,  // unreadable, or another revision, engine version or file date
  kNotUsed,  // other fonts, style or crop: kept for the next write
  kUsed,
};

// The largest count a stored entry may hold; beyond it the entry is redone.
constexpr int64_t kPageInfoMaxCount = 10'000'000;
// The most numbers one entry may hold.
constexpr size_t kPageInfoMaxEntries = 1'000'000;

class QVPageInfoFile {
 public:
  using Apply = std::function<void(const std::string& envKey, const Ref<NSArray>& numbers)>;

  // Reads jsonPath, or plistPath when that is absent. For a usable file,
  // apply hears each entry whose numbers are all integers from -1 to the cap.
  static QVPageInfoVerdict load(const Ref<NSString>& jsonPath, const Ref<NSString>& plistPath,
                                const QVPageInfoSettings& now, const Apply& apply);
  // Parses a file's bytes (JSON, or a property list when plist is set).
  static QVPageInfoVerdict check(const Ref<NSData>& data, bool plist,
                                 const QVPageInfoSettings& now, const Apply& apply);
  // Writes the file atomically; nothing without a kernel version or fonts.
  static bool save(const Ref<NSString>& path, const QVPageInfoSettings& now,
                   const Ref<NSDictionary>& pageBreaks);

  // The file date's text form in the device's time zone, at whole seconds.
  static std::string formatDate(double seconds);
  // -1 when the text is no date of that form.
  static double parseDate(const std::string& text);
};
