#include <cstring>

#include "Platform/Foundation/Header/NSError.h"
#include "Platform/Foundation/Header/NSThread.h"

Ref<NSError> NSError::errorWithDomain_code_userInfo(const Ref<NSString>& domain, NSInteger code,
                                                    const Ref<NSDictionary>& userInfo) {
  return alloc()->initWithDomain_code_userInfo(domain, code, userInfo);
}

Ref<NSError> NSError::errorWithDomain_code_description(const Ref<NSString>& domain,
                                                       NSInteger code,
                                                       const Ref<NSString>& description) {
  return errorWithDomain_code_userInfo(
      domain, code, description ? NSDictionary::of({{NSLocalizedDescriptionKey, description}}) : nullptr);
}

Ref<NSError> NSError::posixError(int e, const Ref<NSString>& path) {
  auto info = NSMutableDictionary::dictionary();
  info->setObject_forKey(NSString::stringWithUTF8String(std::strerror(e)), NSLocalizedDescriptionKey);
  if (path) info->setObject_forKey(path, NSFilePathErrorKey);
  return errorWithDomain_code_userInfo(NSPOSIXErrorDomain, e, info);
}

Ref<NSError> NSError::initWithDomain_code_userInfo(const Ref<NSString>& domain, NSInteger code,
                                                   const Ref<NSDictionary>& userInfo) {
  domain_ = domain;
  code_ = code;
  userInfo_ = userInfo ? userInfo : NSDictionary::dictionary();
  return self();
}

Ref<NSString> NSError::localizedDescription() const {
  if (auto d = userInfo_->objectForKeyAs<NSString>(NSLocalizedDescriptionKey)) return d;
  return NSString::stringWithFormat("The operation couldn\u2019t be completed. (%@ error %ld.)",
                                    domain_, code_);
}

Ref<NSString> NSError::localizedFailureReason() const {
  return userInfo_->objectForKeyAs<NSString>(NSLocalizedFailureReasonErrorKey);
}

Ref<NSString> NSError::description() const {
  return NSString::stringWithFormat("Error Domain=%@ Code=%ld \"%@\"", domain_, code_,
                                    localizedDescription());
}

Ref<NSException> NSException::exceptionWithName_reason_userInfo(const Ref<NSString>& name,
                                                                const Ref<NSString>& reason,
                                                                const Ref<NSDictionary>& info) {
  auto e = alloc();
  e->name_ = name;
  e->reason_ = reason;
  e->userInfo_ = info;
  e->callStack_ = NSThread::callStackSymbols();
  return e;
}

void NSException::raise_format(const Ref<NSString>& name, const Ref<NSString>& reason) {
  exceptionWithName_reason_userInfo(name, reason, nullptr)->raise();
}

void NSException::raise() { throw NSExceptionError(self()); }

Ref<NSString> NSException::description() const { return reason_ ? reason_ : NSString::string(); }

Ref<NSString> NSException::debugDescription() const {
  return NSString::stringWithFormat("%@: %@", name_, reason_);
}

NSExceptionError::NSExceptionError(Ref<NSException> e) : e_(std::move(e)) {
  what_ = e_ && e_->reason() ? e_->reason()->utf8() : "NSException";
}

bool NSRunGuarded(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const NSExceptionError& e) {
    const auto& ex = e.exception();
    NSLog("exception reason: %@", ex->reason());
    NSLog("exception debugDescription: %@", ex->debugDescription());
    NSLog("exception callStackSymbols: %@", ex->callStackSymbols());
  } catch (const std::exception& e) {
    NSLog("exception reason: %s", e.what());
  }
  return false;
}
