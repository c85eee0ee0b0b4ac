#include "Service/Core/Header/StoreBookRoutes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/XMLDocument.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/RouteGuard.h"

namespace StoreBookRoutes {
namespace {

using route_guard::JsonText;

constexpr const char* kBook = "book";
constexpr const char* kPage = "page";
constexpr const char* kList = "list";
constexpr const char* kFolderSetting = "store_catalog_folder";
constexpr const char* kFileSetting = "store_catalog_file";
// A package document or catalog file larger than this is no book's.
constexpr size_t kMaxMetadataBytes = 4u << 20;

// ------------------------------------------------------------- catalog

struct CatalogBook {
  std::string id, file, trial, coverEntry, coverType;
  Ref<NSMutableDictionary> record;
};
struct Catalog {
  std::string folder, catalogFile;
  std::vector<CatalogBook> books;  // in id order
};

std::mutex gCatalogMutex;
std::map<const ServiceCore*, Catalog>& Catalogs() {
  static auto* m = new std::map<const ServiceCore*, Catalog>;
  return *m;
}

bool PlainID(const std::string& s) {
  if (s.empty() || s.size() > 128) return false;
  return std::all_of(s.begin(), s.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

std::string NodeText(const Ref<XMLNode>& n) {
  auto v = n ? n->stringValue() : nullptr;
  std::string t = v ? v->utf8() : "";
  const auto b = t.find_first_not_of(" \t\r\n"), e = t.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : t.substr(b, e - b + 1);
}

Ref<NSArray> Find(const Ref<XMLDocument>& doc, const char* xpath) {
  return doc ? doc->nodesForXPath_error(NSString::fromUTF8(xpath), nullptr) : nullptr;
}

std::string Attr(const id& node, const char* name) {
  auto e = as<XMLElement>(node);
  return e ? NodeText(e->attributeForName(NSString::fromUTF8(name))) : "";
}

Ref<XMLDocument> ReadXML(LibZipArchive& zip, const std::string& entry) {
  if (!zip.locateFileInZip(NSString::fromUTF8(entry))) return nullptr;
  auto data = zip.readCurrentFileData(nullptr);
  if (!data || data->length() > kMaxMetadataBytes) return nullptr;
  return XMLDocument::alloc()->initWithData_error(data, nullptr);
}

// An EPUB's title, authors, description and cover, from its package document.
bool ReadEPUB(const std::filesystem::path& path, CatalogBook* book) {
  auto zip = LibZipArchive::new_();
  if (!zip->UnzipOpenFile(NSString::fromUTF8(path.string()))) return false;
  auto container = ReadXML(*zip, "META-INF/container.xml");
  auto roots = Find(container, "//*[local-name()='rootfile']");
  const std::string opfPath =
      roots && roots->count() ? Attr(roots->objectAtIndex(0), "full-path") : "";
  auto opf = opfPath.empty() ? nullptr : ReadXML(*zip, opfPath);
  if (!opf) {
    zip->UnzipCloseFile();
    return false;
  }
  auto first = [&](const char* xpath) {
    auto nodes = Find(opf, xpath);
    return nodes && nodes->count() ? NodeText(as<XMLNode>(nodes->objectAtIndex(0))) : std::string();
  };
  auto authors = NSMutableArray::array();
  if (auto creators = Find(opf, "//*[local-name()='metadata']/*[local-name()='creator']"))
    for (const id& c : *creators)
      if (auto name = NodeText(as<XMLNode>(c)); !name.empty())
        authors->addObject(NSString::fromUTF8(name));
  // The cover: the manifest item marked cover-image, else the one the
  // "cover" meta names.
  std::string coverID;
  if (auto metas = Find(opf, "//*[local-name()='meta'][@name='cover']"))
    if (metas->count()) coverID = Attr(metas->objectAtIndex(0), "content");
  if (auto items = Find(opf, "//*[local-name()='manifest']/*[local-name()='item']")) {
    for (const id& item : *items) {
      const std::string props = " " + Attr(item, "properties") + " ";
      if (props.find(" cover-image ") != std::string::npos ||
          (!coverID.empty() && Attr(item, "id") == coverID)) {
        const std::string href = Attr(item, "href");
        const auto slash = opfPath.rfind('/');
        book->coverEntry = (slash == std::string::npos ? "" : opfPath.substr(0, slash + 1)) + href;
        book->coverType = Attr(item, "media-type");
        if (props.find(" cover-image ") != std::string::npos) break;
      }
    }
  }
  zip->UnzipCloseFile();
  auto record = NSMutableDictionary::dictionary();
  record->setObject_forKey(
      NSString::fromUTF8(first("//*[local-name()='metadata']/*[local-name()='title']")),
      "title"_ns);
  record->setObject_forKey(authors, "author_name"_ns);
  record->setObject_forKey(authors->componentsJoinedByString(", "_ns), "authors"_ns);
  const std::string summary = first("//*[local-name()='metadata']/*[local-name()='description']");
  if (!summary.empty()) record->setObject_forKey(NSString::fromUTF8(summary), "summary"_ns);
  const std::string language = first("//*[local-name()='metadata']/*[local-name()='language']");
  if (!language.empty()) record->setObject_forKey(NSString::fromUTF8(language), "language"_ns);
  book->record = record;
  return true;
}

// The bytes of a book's cover entry, or nil.
Ref<NSData> CoverBytes(const std::string& file, const std::string& entry) {
  Ref<NSData> bytes;
  auto zip = LibZipArchive::new_();
  if (entry.empty() || !zip->UnzipOpenFile(NSString::fromUTF8(file))) return bytes;
  if (zip->locateFileInZip(NSString::fromUTF8(entry))) bytes = zip->readCurrentFileData(nullptr);
  zip->UnzipCloseFile();
  return bytes;
}

void AddCommon(CatalogBook* b) {
  auto r = b->record;
  r->setObject_forKey(NSString::fromUTF8(b->id), "id"_ns);
  r->setObject_forKey(NSString::fromUTF8(b->id), "book_id"_ns);
  if (!r->objectForKey("revision"_ns)) r->setObject_forKey("1"_ns, "revision"_ns);
  if (!r->objectForKey("price"_ns)) r->setObject_forKey(NSNumber::numberWithInt(0), "price"_ns);
}

// The service's own three books, there with or without a corpus.
void AddOwnBooks(Catalog* c) {
  const char* titles[] = {"The Lighthouse Keeper", "Notes on Rain", "A Short Atlas"};
  const double prices[] = {0, 1.2, 3};
  for (int i = 0; i < 3; ++i) {
    CatalogBook b;
    b.id = "sorvel-t" + std::to_string(i + 1);
    b.record = NSMutableDictionary::dictionary();
    b.record->setObject_forKey(NSString::fromUTF8(titles[i]), "title"_ns);
    b.record->setObject_forKey("Sorvel Service"_ns, "authors"_ns);
    b.record->setObject_forKey(NSArray::of({"Sorvel Service"_ns}), "author_name"_ns);
    b.record->setObject_forKey(NSNumber::numberWithDouble(prices[i]), "price"_ns);
    AddCommon(&b);
    c->books.push_back(std::move(b));
  }
}

const Catalog& CatalogOf(ServiceCore& service) {
  const std::string folder = service.setting(kFolderSetting), file = service.setting(kFileSetting);
  std::lock_guard<std::mutex> hold(gCatalogMutex);
  auto& c = Catalogs()[&service];
  if (!c.books.empty() && c.folder == folder && c.catalogFile == file) return c;
  c = Catalog{folder, file, {}};
  AddOwnBooks(&c);
  std::error_code ec;
  if (!folder.empty())
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
      if (!entry.is_regular_file(ec) || entry.path().extension() != ".epub") continue;
      CatalogBook b;
      b.id = entry.path().stem().string();
      if (!PlainID(b.id) || !ReadEPUB(entry.path(), &b)) continue;
      b.file = entry.path().string();
      AddCommon(&b);
      c.books.push_back(std::move(b));
    }
  // Books of other formats: records of a catalog file, a JSON list of
  // objects with "id" (and "file", relative to the file's folder).
  if (!file.empty() && std::filesystem::file_size(file, ec) <= kMaxMetadataBytes && !ec) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto list = as<NSArray>(NSJSONSerialization::JSONObjectWithData_options_error(
        NSData::dataWithBytes_length(text.data(), text.size()), 0, nullptr));
    if (list)
      for (const id& e : *list) {
        auto d = as<NSDictionary>(e);
        auto bookID = d ? as<NSString>(d->objectForKey("id"_ns)) : nullptr;
        if (!bookID || !PlainID(bookID->utf8())) continue;
        CatalogBook b;
        b.id = bookID->utf8();
        b.record = NSMutableDictionary::dictionaryWithDictionary(d);
        if (auto f = as<NSString>(d->objectForKey("file"_ns))) {
          b.record->removeObjectForKey("file"_ns);
          const auto path = std::filesystem::path(file).parent_path() / f->utf8();
          if (f->utf8().find("..") == std::string::npos) b.file = path.string();
        }
        // The free sample a reader may download before buying.
        if (auto t = as<NSString>(d->objectForKey("trial"_ns))) {
          b.record->removeObjectForKey("trial"_ns);
          if (t->utf8().find("..") == std::string::npos &&
              !std::filesystem::path(t->utf8()).is_absolute())
            b.trial = (std::filesystem::path(file).parent_path() / t->utf8()).string();
        }
        // An EPUB's title, authors, summary and cover come from its package
        // document where the record leaves them out.
        CatalogBook read;
        if (!b.file.empty() && std::filesystem::path(b.file).extension() == ".epub" &&
            ReadEPUB(b.file, &read)) {
          auto keys = read.record->allKeys();
          for (const id& k : *keys)
            if (auto key = as<NSString>(k); key && !b.record->objectForKey(key))
              b.record->setObject_forKey(read.record->objectForKey(key), key);
          if (b.coverEntry.empty()) {
            b.coverEntry = read.coverEntry;
            b.coverType = read.coverType;
          }
        }
        AddCommon(&b);
        c.books.push_back(std::move(b));
      }
  }
  std::sort(c.books.begin(), c.books.end(),
            [](const CatalogBook& a, const CatalogBook& b) { return a.id < b.id; });
  return c;
}

const CatalogBook* FindBook(const Catalog& c, const std::string& bookID) {
  for (const auto& b : c.books)
    if (b.id == bookID) return &b;
  return nullptr;
}

// The record with the addresses of its cover and file on this service.
Ref<NSDictionary> Served(const CatalogBook& b, const std::string& origin) {
  auto r = NSMutableDictionary::dictionaryWithDictionary(b.record);
  if (!b.coverEntry.empty())
    r->setObject_forKey(NSString::fromUTF8(origin + "/store/v0/cover/" + b.id + "!m"), "cover"_ns);
  if (!b.file.empty()) {
    const std::string url = origin + "/store/v0/file/" + b.id;
    r->setObject_forKey(
        NSString::fromUTF8(url),
        b.file.size() > 5 && b.file.rfind(".epub") == b.file.size() - 5 ? "epub"_ns : "url"_ns);
    std::error_code ec;
    const auto size = std::filesystem::file_size(b.file, ec);
    if (!ec)
      r->setObject_forKey(NSNumber::numberWithLongLong(static_cast<long long>(size)),
                          "epub_size"_ns);
  }
  if (!b.trial.empty())
    r->setObject_forKey(NSString::fromUTF8(origin + "/store/v0/trial/" + b.id), "trial"_ns);
  return r;
}

std::string OriginOf(const LocalHTTPRequest& r) { return "http://" + r.header("host"); }

bool Lookup(ServiceCore& service, const char* kind, const std::string& key, std::string* out) {
  bool found = false;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT body FROM store_records WHERE kind = ? AND key = ?"_ns,
                               NSString::fromUTF8(kind), NSString::fromUTF8(key));
    if (rs && rs->next())
      if (auto s = rs->stringForColumnIndex(0)) {
        *out = s->utf8();
        found = true;
      }
  });
  return found;
}

void Set(ServiceCore& service, const char* kind, const std::string& key, const std::string& body) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate("INSERT OR REPLACE INTO store_records (kind, key, body) VALUES (?, ?, ?)"_ns,
                      NSString::fromUTF8(kind), NSString::fromUTF8(key), NSString::fromUTF8(body));
  });
}

}  // namespace

void install(ServiceCore& service) {
  service.addMigration("store_records", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE store_records (kind TEXT NOT NULL, key TEXT NOT NULL, body TEXT NOT NULL,"
        " PRIMARY KEY (kind, key));"_ns);
  });
  ServiceCore* s = &service;
  service.route("GET", "/store/v0/ios/book/([A-Za-z0-9_-]+)",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  out.contentType = "application/json; charset=utf-8";
                  if (r.matches.empty()) return;
                  if (Lookup(*s, kBook, r.matches[0], &out.body)) return;
                  const auto& catalog = CatalogOf(*s);
                  if (const auto* b = FindBook(catalog, r.matches[0]))
                    out.body = JsonText(NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)},
                                                          {"book"_ns, Served(*b, OriginOf(r))}}));
                  else
                    out.body = "{\"message\":\"no such book\",\"result\":1}";
                });
  service.route("GET", "/store/v0/ios/list/([A-Za-z0-9_-]+)",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  out.contentType = "application/json; charset=utf-8";
                  if (r.matches.empty() || Lookup(*s, kList, r.matches[0], &out.body)) return;
                  if (r.matches[0] != "all") {
                    out.body = "{\"message\":\"no such list\",\"result\":1}";
                    return;
                  }
                  auto books = NSMutableArray::array();
                  for (const auto& b : CatalogOf(*s).books)
                    books->addObject(Served(b, OriginOf(r)));
                  out.body = JsonText(NSDictionary::of(
                      {{"result"_ns, NSNumber::numberWithInt(0)}, {"books"_ns, books}}));
                });
  service.route(
      "GET", "/store/v0/cover/([A-Za-z0-9_-]+)!([sm])",
      [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        const CatalogBook* b = r.matches.empty() ? nullptr : FindBook(CatalogOf(*s), r.matches[0]);
        Ref<NSData> bytes = b && !b->file.empty() ? CoverBytes(b->file, b->coverEntry) : nullptr;
        if (!bytes) {
          out.status = 404;
          out.body = "no such cover";
          return;
        }
        // Both sizes are the book's own picture.
        out.contentType = b->coverType.empty() ? "application/octet-stream" : b->coverType;
        out.body.assign(static_cast<const char*>(bytes->bytes()), bytes->length());
      });
  service.route("GET", "/store/v0/file/([A-Za-z0-9_-]+)",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  const CatalogBook* b =
                      r.matches.empty() ? nullptr : FindBook(CatalogOf(*s), r.matches[0]);
                  if (!b || b->file.empty()) {
                    out.status = 404;
                    out.body = "no such file";
                    return;
                  }
                  if (!PurchaseRoutes::mayHaveBookFile(*s, r, b->id))
                    return route_guard::Refuse(out, 403, 1, "not bought");
                  out.contentType = "application/octet-stream";
                  out.filePath = b->file;
                });
  service.route("GET", "/store/v0/trial/([A-Za-z0-9_-]+)",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  const CatalogBook* b =
                      r.matches.empty() ? nullptr : FindBook(CatalogOf(*s), r.matches[0]);
                  std::error_code ec;
                  if (!b || b->trial.empty() || !std::filesystem::is_regular_file(b->trial, ec)) {
                    out.status = 404;
                    out.body = "no such sample";
                    return;
                  }
                  out.contentType = "application/octet-stream";
                  out.filePath = b->trial;
                });
  service.route("GET", "/store/v0/page/([A-Za-z0-9_-]+)",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  if (r.matches.empty() || !Lookup(*s, kPage, r.matches[0], &out.body)) {
                    out.status = 404;
                    out.body = "no such page";
                    return;
                  }
                  out.contentType = "text/html; charset=utf-8";
                });
}

void setBookAnswer(ServiceCore& service, const std::string& bookID, const std::string& answer) {
  Set(service, kBook, bookID, answer);
}
void setPage(ServiceCore& service, const std::string& name, const std::string& html) {
  Set(service, kPage, name, html);
}
void setList(ServiceCore& service, const std::string& name, const std::string& json) {
  Set(service, kList, name, json);
}
void setCatalogFolder(ServiceCore& service, const std::string& folder) {
  service.setSetting(kFolderSetting, folder);
}
void setCatalogFile(ServiceCore& service, const std::string& file) {
  service.setSetting(kFileSetting, file);
}

Ref<NSArray> catalogRecords(ServiceCore& service, const std::string& origin) {
  auto books = NSMutableArray::array();
  for (const auto& b : CatalogOf(service).books) books->addObject(Served(b, origin));
  return books;
}

Ref<NSDictionary> catalogRecord(ServiceCore& service, const std::string& bookID,
                                const std::string& origin) {
  const auto* b = FindBook(CatalogOf(service), bookID);
  return b ? Served(*b, origin) : nullptr;
}

bool readEPUBAuthorsAndCover(const std::string& path, std::string* authors, std::string* cover,
                             std::string* coverType, std::string* title) {
  CatalogBook b;
  if (!ReadEPUB(path, &b)) return false;
  auto names = as<NSString>(b.record->objectForKey("authors"_ns));
  *authors = names ? names->utf8() : "";
  if (title) {
    auto t = as<NSString>(b.record->objectForKey("title"_ns));
    *title = t ? t->utf8() : "";
  }
  cover->clear();
  coverType->clear();
  if (auto data = CoverBytes(path, b.coverEntry)) {
    cover->assign(static_cast<const char*>(data->bytes()), data->length());
    *coverType = b.coverType;
  }
  return true;
}

}  // namespace StoreBookRoutes
