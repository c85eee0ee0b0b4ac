// Serial fictions of the local book service.
//
//   GET  /store/v0/fiction/detail/ID           the serial's detail, else {"result": 1}
//   POST /store/v0/fiction/link                fiction_id, chapter_id: {"result": 0, "url"}
//                                              of the chapter's file, else result 1 and "msg"
//   GET  /store/v0/fiction/file/ID/CHAPTER     the chapter's file (ranges served)
//   GET  /store/v0/fiction/cover/ID!m          the serial's cover picture (or !s), else 404
//   GET  /store/v0/fiction/preview            ?fiction_id=&chapter_id=: {"data": [{"preview",
//                                              "chapter_id"}]}, the chapter's opening paragraphs
//   POST /store/v0/fiction/check_update        id, t (comma-joined): {"result": 0, "time",
//                                              "items": ids updated after their time}
//
// A paid chapter's link and file go only to its buyer (or the whole
// serial's), else 403 {"result": 1, "msg"}; a free chapter's to anyone.
//
// Serials and their chapter files are set by the operator's side (the
// tests), never through a route; the routes are provisional.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ServiceCore;

namespace SerialRoutes {

void install(ServiceCore& service);
// The detail's whole answer and its "updated" stamp as the update check
// compares it.
void setDetail(ServiceCore& service, const std::string& fictionID, const std::string& answer,
               int64_t updated);
void setChapterFile(ServiceCore& service, const std::string& fictionID,
                    const std::string& chapterID, const std::string& bytes);
// The link route's whole answer for one chapter, in place of its own.
void setChapterLinkAnswer(ServiceCore& service, const std::string& fictionID,
                          const std::string& chapterID, const std::string& answer);
// The detail's whole answer as served ("" for an unknown serial).
std::string detail(ServiceCore& service, const std::string& fictionID);
// The ids of the serials set, in id order (the store's pages list them).
std::vector<std::string> serialIDs(ServiceCore& service);
// The text the preview route answers for a chapter (a made serial's
// chapters get their opening paragraphs).
void setPreview(ServiceCore& service, const std::string& fictionID, const std::string& chapterID,
                const std::string& text);
// The service's clock for the update check's "time"; 0: the wall clock.
void setTime(ServiceCore& service, int64_t secondsSince1970);

// A chapter file as the store delivers it: "QVZA", the length, 8 reserved
// bytes and the content as raw deflate (stored blocks).
std::string chapterFile(const std::string& xhtml);

struct Chapter {
  std::string title, xhtml;
};
// A serial of these chapters, ids serialID * 1000 + 1, 2, ...: chapter 1
// free, the rest chapterPrice each, a discount {10: 5, 30: 10, 20: 20}
// ending at discountEnd, and a special price when given (whole units).
void makeSerial(ServiceCore& service, int64_t serialID, const std::string& title,
                const std::vector<Chapter>& chapters, int64_t chapterPrice = 15,
                const std::string& special = "", int64_t discountEnd = 4102444800);
// A made serial's authors and cover picture (its bytes and media type; none
// when empty), served at /store/v0/fiction/cover/ID!m and named in its detail.
void setAuthorsAndCover(ServiceCore& service, int64_t serialID, const std::string& authors,
                        const std::string& cover, const std::string& coverType);
// Generated chapters added at the end of a serial made here (a new
// "updated" stamp and chapter count); a serial of count generated chapters.
void addChapters(ServiceCore& service, int64_t serialID, int count);
void makeGeneratedSerial(ServiceCore& service, int64_t serialID, int count);
// The serials made from the shared corpus folder: 9001 of Moby-Dick's first
// thirty chapters, 9002 of Kusamakura's first fourteen (one at a special
// price), both with their books' authors and cover when there is one, 9003
// of the UTF-8 text samples; then each EPUB of the folder's serials/ (the
// sample library's), its title, authors, cover and first thirty chapters,
// at the next id from 9001 those leave free. Answers how many were made
// (none without the folder).
int addCorpusSerials(ServiceCore& service, const std::string& corpusDir);

}  // namespace SerialRoutes
