// The store's book records and store pages of the local book service.
//
//   GET /store/v0/ios/book/ID    the answer set for the book (any text), or
//                                {"result": 1, "message": "no such book"}
//   GET /store/v0/page/NAME      an HTML page set under the name, else 404
//
// Records and pages are set by the operator's side (the tests), never
// through a route. The store defines nothing more of these answers: the
// routes are provisional.
#pragma once

#include <string>

class ServiceCore;

namespace StoreBookRoutes {

void install(ServiceCore& service);
// The whole answer the book's route gives, as it stands (tests send wrong
// types and broken JSON through it).
void setBookAnswer(ServiceCore& service, const std::string& bookID, const std::string& answer);
void setPage(ServiceCore& service, const std::string& name, const std::string& html);

}  // namespace StoreBookRoutes
