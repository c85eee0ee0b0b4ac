// Scanning a string piece by piece: literal strings, character sets and
// numbers, skipping the set of characters to be skipped (blanks and new
// lines unless told otherwise).
#pragma once

#include "Platform/Foundation/Header/NSCharacterSet.h"

class NSScanner : public NSObject {
  NS_CLASS(NSScanner, NSObject)
 public:
  static Ref<NSScanner> scannerWithString(const Ref<NSString>& s);
  Ref<NSScanner> initWithString(const Ref<NSString>& s);

  Ref<NSString> string() const { return string_; }
  NSUInteger scanLocation() const { return location_; }
  void setScanLocation(NSUInteger location);
  Ref<NSCharacterSet> charactersToBeSkipped() const { return skip_; }
  void setCharactersToBeSkipped(const Ref<NSCharacterSet>& set) { skip_ = set; }
  bool caseSensitive() const { return caseSensitive_; }
  void setCaseSensitive(bool c) { caseSensitive_ = c; }
  bool isAtEnd() const;

  // Each answers whether it scanned something; out-parameters may be null.
  bool scanString_intoString(const Ref<NSString>& s, Ref<NSString>* out);
  bool scanUpToString_intoString(const Ref<NSString>& s, Ref<NSString>* out);
  bool scanCharactersFromSet_intoString(const Ref<NSCharacterSet>& set, Ref<NSString>* out);
  bool scanUpToCharactersFromSet_intoString(const Ref<NSCharacterSet>& set, Ref<NSString>* out);
  bool scanInt(int* out);
  bool scanInteger(NSInteger* out);
  bool scanLongLong(long long* out);
  bool scanUnsignedLongLong(unsigned long long* out);
  bool scanHexInt(unsigned* out);
  bool scanHexLongLong(unsigned long long* out);
  bool scanFloat(float* out);
  bool scanDouble(double* out);

 private:
  void skip();
  Ref<NSString> string_;
  NSUInteger location_ = 0;
  Ref<NSCharacterSet> skip_;
  bool caseSensitive_ = false;
};
