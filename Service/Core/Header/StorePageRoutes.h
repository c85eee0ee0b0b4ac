// The store's hybrid pages: what the app's store page screen shows. Each
// page is one HTML document with ES5 scripts that reach the app through the
// page runtime ("/__sorvel_appapi/_hybrid_api.js", served inside the app).
//
//   GET /hs/market                          the store's home: the catalog's
//                                           books with covers, titles,
//                                           authors and prices, channels,
//                                           and the serials on sale (a row
//                                           fetches the free first chapter,
//                                           then opens the serial)
//   GET /hs/feed                            discovery: the newest books as
//                                           a feed of recommendations
//   GET /hs/book/0?source=1&source_id=ID    a book's detail with its buttons
//                                           (download, shelf, read, share,
//                                           review, reply, recommend); an
//                                           unknown book is a page saying
//                                           so. A priced book the buyer has
//                                           not bought, with a file to hand
//                                           over, offers Buy instead of
//                                           download: the balance, a top-up
//                                           through the app for what it
//                                           lacks, the order paid from the
//                                           wallet the balance was read from
//                                           (the app's environment), the
//                                           purchased list, the download
//   GET /hs/channel/NAME                    a channel's list ("free": the
//                                           books without a price)
//   GET /hd/...                             the same pages laid out for pads
//
// The "user_name" cookie greets the reader and a non-empty "token" opens
// the personal parts; "is_western" picks English over Chinese texts.
#pragma once

class ServiceCore;

namespace StorePageRoutes {

void install(ServiceCore& service);

}  // namespace StorePageRoutes
