// The splash's startup-image schedule as data: reading the service's answer,
// picking the picture to show, the welcome delay and the tap area. The
// schedule ("StartupImage.plist") is a dictionary: "Content", the records of
// the last good answer, and "LocalFile", picture URL to downloaded file name.
// Values of the wrong type are ignored, as if absent.
#pragma once

#include <cstddef>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/CGGeometry.h"

namespace StartupSchedule {

// Answers beyond this are no schedule; pictures beyond the second cap are
// dropped while downloading.
constexpr size_t kMaxAnswerBytes = size_t{1} << 20;
constexpr size_t kMaxPictureBytes = size_t{8} << 20;
// A schedule nests two levels; deeper values are cut off, and more records
// than this are not kept.
constexpr int kMaxDepth = 16;
constexpr size_t kMaxRecords = 256;

// The value with every null replaced by an empty string, at any depth up to
// kMaxDepth (deeper parts become empty strings too).
id replacingNulls(const id& value, int depth = 0);

// The schedule after an answer: "Content" from the answer, "LocalFile" kept
// from the previous schedule. Nil when the answer changes nothing (not JSON,
// too big, "result" not 0, "content" no array).
Ref<NSMutableDictionary> scheduleFromAnswer(const Ref<NSData>& body, const Ref<NSDictionary>& previous);

Ref<NSArray> allImageInfo(const Ref<NSDictionary>& schedule);
Ref<NSDictionary> localImageDict(const Ref<NSDictionary>& schedule);
// The first record as stored: its action, timeout and trigger rule the
// splash whichever picture shows.
Ref<NSDictionary> welcomeImageInfo(const Ref<NSDictionary>& schedule);

// Typed reads of a record; false or empty for a missing or wrong-typed value.
bool numberOf(const Ref<NSDictionary>& record, const char* key, double* out);
Ref<NSString> picURL(const Ref<NSDictionary>& record);
bool hasAction(const Ref<NSDictionary>& record);

// Records still valid at now (expire_date above it), by effective_date.
Ref<NSArray> sortedUnexpired(const Ref<NSDictionary>& schedule, double now);
// The records that may show now: effective, with a picture that is
// downloaded.
Ref<NSArray> showable(const Ref<NSDictionary>& schedule, double now);
// One of them, picked by the shared random numbers; nil when none.
Ref<NSDictionary> pick(const Ref<NSDictionary>& schedule, double now);

// The welcome delay in seconds, and which once-only key the show sets
// (nullptr for none).
struct Delay {
  double seconds = 1;
  const char* setsKey = nullptr;
};
Delay welcomeDelay(bool hasImage, const Ref<NSDictionary>& welcome, bool dynamicShown, bool staticShown);
inline constexpr NSConstantString kFirstDisplayDynamic{"kFirstDisplayDynamic"};
inline constexpr NSConstantString kFirstDisplayStatics{"kFirstDisplayStatics"};

// The tap area on a screen of that width: "trigger"'s first four numbers
// as fractions of it; zero without four numbers.
CGRect tapArea(const Ref<NSDictionary>& welcome, double screenWidth);

}  // namespace StartupSchedule
