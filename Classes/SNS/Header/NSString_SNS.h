// How long ago a date was, as the social lists show it: now, minutes,
// today's time, a day of this year, or a full date. Gregorian calendar
// in the default time zone.
#pragma once

#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSString.h"

namespace NSString_SNS {
// A date in the future counts as now.
Ref<NSString> weiboDateString(const Ref<NSDate>& date);
}  // namespace NSString_SNS
