// Typed reading of a reading-statistics record ("totalReadingBooks",
// "totalReadingSeconds", "totalCompletedBooks", "rankingRatio",
// "totalDays", "rankingRatioString", "timeDistribution": 24 numbers, the
// seconds read in each hour of the day) and the busiest two hours. A
// missing member, or one of the wrong type, reads as 0 or nil.
#pragma once

#include "Platform/Foundation/Header/NSDictionary.h"

namespace NSDictionary_ReadingStat {

NSInteger totalReadingBooks(const Ref<NSDictionary>& record);
NSInteger totalReadingSeconds(const Ref<NSDictionary>& record);
// The seconds in hours, rounded half away from zero.
NSInteger totalHours(const Ref<NSDictionary>& record);
NSInteger totalCompletedBooks(const Ref<NSDictionary>& record);
NSInteger rankingRatio(const Ref<NSDictionary>& record);
id rankingRatioString(const Ref<NSDictionary>& record);
NSInteger totalDays(const Ref<NSDictionary>& record);
// {"interval": "H:00 - H:00", the two hours read most that follow each
// other (hour 23 then hour 0 too); "distribution": the hours with hour 0
// again at the end (empty without a list); "maxTime": the largest hour}.
Ref<NSDictionary> timeDistribution(const Ref<NSDictionary>& record);

}  // namespace NSDictionary_ReadingStat
