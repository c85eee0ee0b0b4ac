// Byte buffers. Data made "no copy" adopts the caller's buffer and frees it
// (or calls the given deallocator) when the last reference goes.
#pragma once

#include <span>
#include <vector>

#include "Platform/Foundation/Header/NSString.h"

using NSDataReadingOptions = NSUInteger;
constexpr NSDataReadingOptions NSDataReadingMappedIfSafe = 1;
constexpr NSDataReadingOptions NSDataReadingUncached = 2;
using NSDataWritingOptions = NSUInteger;
constexpr NSDataWritingOptions NSDataWritingAtomic = 1;
constexpr NSDataWritingOptions NSDataWritingWithoutOverwriting = 2;
constexpr NSDataWritingOptions NSDataWritingFileProtectionNone = 0x10000000;
using NSDataBase64EncodingOptions = NSUInteger;
constexpr NSDataBase64EncodingOptions NSDataBase64Encoding64CharacterLineLength = 1;
constexpr NSDataBase64EncodingOptions NSDataBase64Encoding76CharacterLineLength = 2;
constexpr NSDataBase64EncodingOptions NSDataBase64EncodingEndLineWithCarriageReturn = 16;
constexpr NSDataBase64EncodingOptions NSDataBase64EncodingEndLineWithLineFeed = 32;
using NSDataBase64DecodingOptions = NSUInteger;
constexpr NSDataBase64DecodingOptions NSDataBase64DecodingIgnoreUnknownCharacters = 1;

class NSData : public NSObject {
  NS_CLASS(NSData, NSObject)
 public:
  using Deallocator = std::function<void(void* bytes, NSUInteger length)>;

  static Ref<NSData> data();
  static Ref<NSData> dataWithBytes_length(const void* bytes, NSUInteger length);
  // Adopts bytes (allocated with malloc when freeWhenDone is true).
  static Ref<NSData> dataWithBytesNoCopy_length(void* bytes, NSUInteger length);
  static Ref<NSData> dataWithBytesNoCopy_length_freeWhenDone(void* bytes, NSUInteger length,
                                                             bool freeWhenDone);
  static Ref<NSData> dataWithBytesNoCopy_length_deallocator(void* bytes, NSUInteger length,
                                                            Deallocator deallocator);
  static Ref<NSData> dataWithData(const Ref<NSData>& other);
  static Ref<NSData> dataWithVector(std::vector<uint8_t> bytes);
  static Ref<NSData> dataWithContentsOfFile(const Ref<NSString>& path);
  static Ref<NSData> dataWithContentsOfFile_options_error(const Ref<NSString>& path,
                                                          NSDataReadingOptions o,
                                                          Ref<NSError>* error);
  Ref<NSData> init();
  Ref<NSData> initWithBytes_length(const void* bytes, NSUInteger length);
  Ref<NSData> initWithBytesNoCopy_length_deallocator(void* bytes, NSUInteger length,
                                                     Deallocator deallocator);
  Ref<NSData> initWithContentsOfFile(const Ref<NSString>& path);
  // nil for text that is not Base64.
  Ref<NSData> initWithBase64EncodedString_options(const Ref<NSString>& text,
                                                  NSDataBase64DecodingOptions o);
  Ref<NSData> initWithBase64EncodedData_options(const Ref<NSData>& text,
                                                NSDataBase64DecodingOptions o);
  ~NSData() override;

  const void* bytes() const { return bytes_; }
  NSUInteger length() const { return length_; }
  std::span<const uint8_t> span() const { return {bytes_, length_}; }
  void getBytes_length(void* out, NSUInteger length) const;
  void getBytes_range(void* out, NSRange range) const;
  Ref<NSData> subdataWithRange(NSRange range) const;
  NSRange rangeOfData_options_range(const Ref<NSData>& needle, NSUInteger options,
                                    NSRange range) const;
  bool isEqualToData(const Ref<NSData>& other) const;
  Ref<NSString> base64EncodedStringWithOptions(NSDataBase64EncodingOptions o) const;
  Ref<NSData> base64EncodedDataWithOptions(NSDataBase64EncodingOptions o) const;

  // Whole-file writes are atomic whatever the options say (temporary file,
  // fsync, rename): a failure answers NO and leaves the old file.
  bool writeToFile_atomically(const Ref<NSString>& path, bool atomically) const;
  bool writeToFile_options_error(const Ref<NSString>& path, NSDataWritingOptions o,
                                 Ref<NSError>* error) const;

  Ref<NSString> description() const override;
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override;
  id mutableCopy() const override;

 protected:
  // Own storage (a vector) or adopted bytes with their deallocator.
  void adoptVector(std::vector<uint8_t> v);
  void makeOwned();  // copies adopted bytes into own storage
  std::vector<uint8_t> own_;
  uint8_t* bytes_ = nullptr;
  NSUInteger length_ = 0;
  Deallocator deallocator_;
};

class NSMutableData : public NSData {
  NS_CLASS(NSMutableData, NSData)
 public:
  static Ref<NSMutableData> data();
  static Ref<NSMutableData> dataWithCapacity(NSUInteger capacity);
  static Ref<NSMutableData> dataWithLength(NSUInteger length);
  static Ref<NSMutableData> dataWithData(const Ref<NSData>& other);
  static Ref<NSMutableData> dataWithBytes_length(const void* bytes, NSUInteger length);
  Ref<NSMutableData> init();
  Ref<NSMutableData> initWithCapacity(NSUInteger capacity);
  Ref<NSMutableData> initWithLength(NSUInteger length);

  void* mutableBytes();
  void appendBytes_length(const void* bytes, NSUInteger length);
  void appendData(const Ref<NSData>& other);
  // Grows with zero bytes or cuts.
  void setLength(NSUInteger length);
  void increaseLengthBy(NSUInteger extra);
  void replaceBytesInRange_withBytes(NSRange range, const void* bytes);
  void replaceBytesInRange_withBytes_length(NSRange range, const void* bytes, NSUInteger length);
  void resetBytesInRange(NSRange range);
  void setData(const Ref<NSData>& other);

  id copy() const override;

 private:
  void sync() {
    bytes_ = own_.data();
    length_ = own_.size();
  }
};
