// The store's book records and store pages of the local book service.
//
//   GET /store/v0/ios/book/ID    the answer set for the book (any text), or
//                                {"result": 1, "message": "no such book"}
//   GET /store/v0/page/NAME      an HTML page set under the name, else 404
//
//   GET /store/v0/ios/list/NAME  a list set under the name; "all" is the
//                                catalog, {"result": 0, "books": [records]}
//   GET /store/v0/cover/ID!s     the catalog book's cover picture (both
//   GET /store/v0/cover/ID!m     sizes are the book's own), else 404
//   GET /store/v0/file/ID        the catalog book's file, else 404; a sold one
//                                only to its buyer, else 403
//   GET /store/v0/trial/ID       the catalog book's free sample (a catalog
//                                file record's "trial", a file relative to
//                                it; its record's "trial" is this address)
//
// The catalog answers a book no answer was set for: three books of the
// service's own ("sorvel-t1" to "sorvel-t3"), the EPUBs of a folder (id:
// the file name without ".epub"; title, authors, summary, language and
// cover from the package document), and the records of a catalog file (a
// JSON list of objects with "id" and, relative to it, "file").
//
// Records, pages and the catalog's sources are set by the operator's side
// (the tests, the program's options), never through a route. The store
// defines nothing more of these answers: the routes are provisional.
#pragma once

#include <string>

#include "Platform/Foundation/Header/Foundation.h"

class ServiceCore;

namespace StoreBookRoutes {

void install(ServiceCore& service);
// The whole answer the book's route gives, as it stands (tests send wrong
// types and broken JSON through it).
void setBookAnswer(ServiceCore& service, const std::string& bookID, const std::string& answer);
void setPage(ServiceCore& service, const std::string& name, const std::string& html);
void setList(ServiceCore& service, const std::string& name, const std::string& json);
void setCatalogFolder(ServiceCore& service, const std::string& folder);
void setCatalogFile(ServiceCore& service, const std::string& file);
// The catalog's records as the book route serves them, cover and file
// addresses under origin ("http://host:port"), in id order; one by id or nil.
Ref<NSArray> catalogRecords(ServiceCore& service, const std::string& origin);
Ref<NSDictionary> catalogRecord(ServiceCore& service, const std::string& bookID,
                                const std::string& origin);
// An EPUB's authors (joined by ", ") and its cover picture's bytes and media
// type (empty without one), and its title when asked, from its package
// document; false when it is no readable EPUB.
bool readEPUBAuthorsAndCover(const std::string& path, std::string* authors, std::string* cover,
                             std::string* coverType, std::string* title = nullptr);

}  // namespace StoreBookRoutes
