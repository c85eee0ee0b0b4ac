// Class operations shared by the whole app: identifiers, folders,
// reachability, versions, backup exclusion, the locale test, file digests,
// readable times and sizes, and the anti-forgery pair of service requests.
// Never instantiated; every operation may run on any thread.
#pragma once

#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSString.h"

class QVUtility : public NSObject {
  NS_CLASS(QVUtility, NSObject)

 public:
  // A new random UUID, upper case, 8-4-4-4-12.
  static Ref<NSString> createUUIDString();
  // Creates the folder that will hold the file.
  static void createDirectoryForFile(const Ref<NSString>& path);
  // Creates the folder and its missing parents when nothing is at the path;
  // an empty path or a failure does nothing.
  static void checkCreateDirectory(const Ref<NSString>& path);

  // Reachable without first making a connection.
  static bool isConnectToNetwork();
  // Reachable through Wi-Fi.
  static bool isConnectToWiFiNetwork();

  static Ref<NSString> productName();
  // The app's store page, and the address that opens its review page.
  static Ref<NSString> appITunesUrl();
  static Ref<NSString> appITunesReviewUrl();
  // CFBundleVersion and CFBundleShortVersionString of the main bundle.
  static Ref<NSString> buildNumber();
  static Ref<NSString> shortVersion();

  // The device's analytics id in the "%02X:%02X:%02X:%02X:%02X:%02X" form:
  // random, made once per install and kept in the keychain (no network
  // interface is read). Nil when it cannot be kept.
  static Ref<NSString> deviceMacString();

  // Marks a file or folder as left out of (or taken into) the device
  // backup; nothing when nothing is at the path or the file system refuses.
  static void setBackupPolicyForPath_exclude(const Ref<NSString>& path, bool exclude);

  // Whether the main bundle's first preferred localization is "en"; worked
  // out on the first call and kept for the process.
  static bool currentLocaleIsWesternLanguage();

  // The 20-byte SHA-1 of a regular file's contents, or nil.
  static Ref<NSData> qvSHA1OfFile(const Ref<NSString>& path);

  // Relative time of a moment (seconds since 1970): minutes or hours ago
  // today, yesterday, the day before, "MM-dd" within a year, else
  // "yyyy-MM-dd"; in the device's zone and locale.
  static Ref<NSString> readableUtcTime(double secondsSince1970);
  // "yyyy-MM" of a moment.
  static Ref<NSString> utcTime(double secondsSince1970);
  // "%.1f GB", "%.1f MB", "%.1f KB" or "%.0f B".
  static Ref<NSString> getSizeText(float bytes);
  // The source line of a comment from its device or source name.
  static Ref<NSString> readableDeviceName(const Ref<NSString>& name);

  // {"_t": whole seconds now, "_c": a 16-bit checksum of "<device id>&<t>"}.
  // The checksum's multiplier is the service's, read from the main
  // bundle's "CsrfChecksumMultiplier" setting. It only marks a request as
  // coming from the app: anyone can compute it, so it proves nothing.
  static Ref<NSDictionary> genCsrfCode();
};
