// Errors handed out through error: out-parameters, and exceptions, which
// only the program's entry guard catches.
#pragma once

#include <exception>

#include "Platform/Foundation/Header/NSDictionary.h"

inline constexpr NSConstantString NSCocoaErrorDomain{"NSCocoaErrorDomain"};
inline constexpr NSConstantString NSPOSIXErrorDomain{"NSPOSIXErrorDomain"};
inline constexpr NSConstantString NSOSStatusErrorDomain{"NSOSStatusErrorDomain"};
inline constexpr NSConstantString NSLocalizedDescriptionKey{"NSLocalizedDescription"};
inline constexpr NSConstantString NSLocalizedFailureReasonErrorKey{"NSLocalizedFailureReason"};
inline constexpr NSConstantString NSUnderlyingErrorKey{"NSUnderlyingError"};
inline constexpr NSConstantString NSFilePathErrorKey{"NSFilePath"};

// Codes of the Cocoa domain that the kit hands out.
constexpr NSInteger NSFileNoSuchFileError = 4;
constexpr NSInteger NSFileReadUnknownError = 256;
constexpr NSInteger NSFileReadNoPermissionError = 257;
constexpr NSInteger NSFileReadCorruptFileError = 259;
constexpr NSInteger NSFileReadTooLargeError = 263;
constexpr NSInteger NSFileReadInapplicableStringEncodingError = 261;
constexpr NSInteger NSFileWriteUnknownError = 512;
constexpr NSInteger NSFileWriteNoPermissionError = 513;
constexpr NSInteger NSFileWriteFileExistsError = 516;
constexpr NSInteger NSFileWriteOutOfSpaceError = 640;
constexpr NSInteger NSPropertyListReadCorruptError = 3840;
constexpr NSInteger NSPropertyListWriteInvalidError = 3852;

class NSError : public NSObject {
  NS_CLASS(NSError, NSObject)
 public:
  static Ref<NSError> errorWithDomain_code_userInfo(const Ref<NSString>& domain, NSInteger code,
                                                    const Ref<NSDictionary>& userInfo);
  // C++ convenience: an error with a description.
  static Ref<NSError> errorWithDomain_code_description(const Ref<NSString>& domain,
                                                       NSInteger code,
                                                       const Ref<NSString>& description);
  // The POSIX error of errno e, with the path it concerns.
  static Ref<NSError> posixError(int e, const Ref<NSString>& path);
  Ref<NSError> initWithDomain_code_userInfo(const Ref<NSString>& domain, NSInteger code,
                                            const Ref<NSDictionary>& userInfo);

  Ref<NSString> domain() const { return domain_; }
  NSInteger code() const { return code_; }
  Ref<NSDictionary> userInfo() const { return userInfo_; }
  Ref<NSString> localizedDescription() const;
  Ref<NSString> localizedFailureReason() const;
  Ref<NSString> description() const override;

 private:
  Ref<NSString> domain_;
  NSInteger code_ = 0;
  Ref<NSDictionary> userInfo_;
};

// Sets *out when out is given.
inline void NSSetError(Ref<NSError>* out, Ref<NSError> error) {
  if (out) *out = std::move(error);
}

inline constexpr NSConstantString NSGenericException{"NSGenericException"};
inline constexpr NSConstantString NSRangeException{"NSRangeException"};
inline constexpr NSConstantString NSInvalidArgumentException{"NSInvalidArgumentException"};
inline constexpr NSConstantString NSInternalInconsistencyException{
    "NSInternalInconsistencyException"};

class NSException : public NSObject {
  NS_CLASS(NSException, NSObject)
 public:
  static Ref<NSException> exceptionWithName_reason_userInfo(const Ref<NSString>& name,
                                                            const Ref<NSString>& reason,
                                                            const Ref<NSDictionary>& userInfo);
  // Throws an exception of that name and reason.
  [[noreturn]] static void raise_format(const Ref<NSString>& name, const Ref<NSString>& reason);
  // Throws this exception as an NSExceptionError.
  [[noreturn]] void raise();

  Ref<NSString> name() const { return name_; }
  Ref<NSString> reason() const { return reason_; }
  Ref<NSDictionary> userInfo() const { return userInfo_; }
  // The frames where it was made (program counters as text).
  Ref<NSArray> callStackSymbols() const { return callStack_; }
  Ref<NSString> description() const override;
  Ref<NSString> debugDescription() const override;

 private:
  Ref<NSString> name_;
  Ref<NSString> reason_;
  Ref<NSDictionary> userInfo_;
  Ref<NSArray> callStack_;
};

// What @throw throws, and what the entry guard catches.
class NSExceptionError : public std::exception {
 public:
  explicit NSExceptionError(Ref<NSException> e);
  const char* what() const noexcept override { return what_.c_str(); }
  const Ref<NSException>& exception() const { return e_; }

 private:
  Ref<NSException> e_;
  std::string what_;
};

// Runs body; an NSExceptionError (or any std::exception) escaping it is
// logged with its reason, description and call stack and answers false.
bool NSRunGuarded(const std::function<void()>& body);
