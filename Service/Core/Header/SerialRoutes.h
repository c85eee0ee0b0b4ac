// Serial fictions of the local book service.
//
//   GET  /store/v0/fiction/detail/ID           the serial's detail, else {"result": 1}
//   POST /store/v0/fiction/link                fiction_id, chapter_id: {"result": 0, "url"}
//                                              of the chapter's file, else result 1 and "msg"
//   GET  /store/v0/fiction/file/ID/CHAPTER     the chapter's file (ranges served)
//   POST /store/v0/fiction/check_update        id, t (comma-joined): {"result": 0, "time",
//                                              "items": ids updated after their time}
//
// Serials and their chapter files are set by the operator's side (the
// tests), never through a route; the routes are provisional.
#pragma once

#include <cstdint>
#include <string>

class ServiceCore;

namespace SerialRoutes {

void install(ServiceCore& service);
// The detail's whole answer and its "updated" stamp as the update check
// compares it.
void setDetail(ServiceCore& service, const std::string& fictionID, const std::string& answer, int64_t updated);
void setChapterFile(ServiceCore& service, const std::string& fictionID, const std::string& chapterID,
                    const std::string& bytes);
// The service's clock for the update check's "time"; 0: the wall clock.
void setTime(ServiceCore& service, int64_t secondsSince1970);

}  // namespace SerialRoutes
