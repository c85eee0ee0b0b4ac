// XML property lists: strings, numbers (bool, integer and real apart),
// dates, data, arrays and dictionaries with string keys.
//
// Reading is for outside input: XML only (no binary form), no DTD
// declarations or entity definitions of any kind (a DOCTYPE line is
// allowed, and never loaded), at most kPropertyListMaxDepth levels and
// kPropertyListMaxBytes bytes. Writing sorts dictionary keys, so equal
// values give equal files.
#pragma once

#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Foundation/Header/NSDictionary.h"

// Nesting deeper than this is no real document, and would run the stack.
constexpr int kPropertyListMaxDepth = 512;
// The largest property list read: user defaults and settings are far
// smaller, and a bigger one is a mistake or an attack.
constexpr size_t kPropertyListMaxBytes = 64u << 20;

using NSPropertyListFormat = NSUInteger;
constexpr NSPropertyListFormat NSPropertyListOpenStepFormat = 1;
constexpr NSPropertyListFormat NSPropertyListXMLFormat_v1_0 = 100;
constexpr NSPropertyListFormat NSPropertyListBinaryFormat_v1_0 = 200;

using NSPropertyListReadOptions = NSUInteger;
constexpr NSPropertyListReadOptions NSPropertyListImmutable = 0;
constexpr NSPropertyListReadOptions NSPropertyListMutableContainers = 1;
constexpr NSPropertyListReadOptions NSPropertyListMutableContainersAndLeaves = 2;

class NSPropertyListSerialization : public NSObject {
  NS_CLASS(NSPropertyListSerialization, NSObject)
 public:
  // nil and an error (NSCocoaErrorDomain, NSPropertyListReadCorruptError)
  // for anything that is not a valid XML property list within the caps.
  static id propertyListWithData_options_format_error(const Ref<NSData>& data,
                                                      NSPropertyListReadOptions options,
                                                      NSPropertyListFormat* format,
                                                      Ref<NSError>* error);
  // nil and an error for a value that is no property list (NSNull, other
  // objects, non-string keys, a string with characters XML cannot carry)
  // or a format other than XML.
  static Ref<NSData> dataWithPropertyList_format_options_error(const id& plist,
                                                              NSPropertyListFormat format,
                                                              NSUInteger options,
                                                              Ref<NSError>* error);
  static bool propertyList_isValidForFormat(const id& plist, NSPropertyListFormat format);

  // Files: reading is capped like data; writing is atomic.
  static id propertyListWithContentsOfFile(const Ref<NSString>& path, Ref<NSError>* error,
                                           NSPropertyListReadOptions options = 0);
  static bool writePropertyList_toFile(const id& plist, const Ref<NSString>& path,
                                       Ref<NSError>* error);
};
