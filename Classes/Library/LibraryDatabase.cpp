#include "Classes/Library/LibraryDatabase.h"

#include <sqlite3.h>

#include <string>

namespace library_db {

namespace {

// AUTOINCREMENT keeps the ids of deleted rows from coming back: the shelf
// order files are keyed by them.
const char* const kSchemaV1 =
    "CREATE TABLE BookInfo ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " BookID TEXT NOT NULL DEFAULT '',"
    " Owner TEXT NOT NULL DEFAULT '',"
    " Title TEXT NOT NULL DEFAULT '',"
    " Author TEXT NOT NULL DEFAULT '',"
    " Editor TEXT NOT NULL DEFAULT '',"
    " BookURL TEXT NOT NULL DEFAULT '',"
    " CoverURL TEXT,"
    " Format INTEGER NOT NULL DEFAULT 0,"
    " BookType INTEGER NOT NULL DEFAULT 1,"
    " ContentType TEXT NOT NULL DEFAULT '',"
    " GroupID INTEGER NOT NULL DEFAULT 0,"
    " SortedIndex INTEGER NOT NULL DEFAULT 0,"
    " DownloadStatus INTEGER NOT NULL DEFAULT 0,"
    " ReadingProgress INTEGER NOT NULL DEFAULT -1,"
    " NewChapters INTEGER NOT NULL DEFAULT 0,"
    " NotAutoUpload INTEGER NOT NULL DEFAULT 0,"
    " NotOnShelf INTEGER NOT NULL DEFAULT 0,"
    " VerticalWriting INTEGER NOT NULL DEFAULT 0,"
    " Districts TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE BookGroup ("
    " GroupID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " GroupName TEXT NOT NULL DEFAULT '',"
    " SortedIndex INTEGER NOT NULL DEFAULT 0);";

// The account's cloud shelf, and when each book was last read (seconds
// since 1970; null when never).
const char* const kSchemaV2 =
    "CREATE TABLE CloudShelf ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " CloudBookId TEXT,"
    " LocalBookId TEXT,"
    " LastOperation INTEGER NOT NULL DEFAULT 1,"
    " LastOperationTime REAL,"
    " GroupId TEXT,"
    " BookType INTEGER NOT NULL DEFAULT 0,"
    " DirtyFlag INTEGER NOT NULL DEFAULT 0);"
    "ALTER TABLE BookInfo ADD COLUMN ReadingTime REAL;";

// Columns the current schema must have; a file at the current version
// without them is no database of ours.
struct Table {
  const char* name;
  std::vector<const char*> columns;
};
const std::vector<Table>& schemaTables() {
  static const std::vector<Table> t = {
      {"BookInfo",
       {"ID", "BookID", "Owner", "Title", "Author", "Editor", "BookURL", "CoverURL", "Format",
        "BookType", "ContentType", "GroupID", "SortedIndex", "DownloadStatus", "ReadingProgress",
        "NewChapters", "NotAutoUpload", "NotOnShelf", "VerticalWriting", "Districts"}},
      {"BookGroup", {"GroupID", "GroupName", "SortedIndex"}},
  };
  return t;
}
const std::vector<Table>& schemaTablesV2() {
  static const std::vector<Table> t = {
      {"CloudShelf",
       {"ID", "CloudBookId", "LocalBookId", "LastOperation", "LastOperationTime", "GroupId",
        "BookType", "DirtyFlag"}},
      {"BookInfo", {"ReadingTime"}},
  };
  return t;
}

bool rejectedCode(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

enum class Check { Good, Rejected, Failed };

Check checkFile(const Ref<SQLiteDatabase>& db) {
  auto rs = db->executeQuery("SELECT count(*) FROM sqlite_master"_ns);
  if (!rs || !rs->next()) return rejectedCode(db->lastErrorCode()) ? Check::Rejected : Check::Failed;
  rs->close();
  rs = db->executeQuery("PRAGMA quick_check"_ns);
  if (!rs) return rejectedCode(db->lastErrorCode()) ? Check::Rejected : Check::Failed;
  if (!rs->next()) return Check::Rejected;
  auto answer = rs->stringForColumnIndex(0);
  rs->close();
  return answer && answer->isEqualToString("ok"_ns) ? Check::Good : Check::Rejected;
}

bool hasTables(const Ref<SQLiteDatabase>& db, const std::vector<Table>& tables) {
  for (const auto& t : tables) {
    auto rs = db->executeQuery("SELECT name FROM pragma_table_info(?)"_ns, t.name);
    if (!rs) return false;
    std::vector<std::string> have;
    while (rs->next()) {
      auto n = rs->stringForColumnIndex(0);
      if (n) have.push_back(n->lowercaseString()->utf8());
    }
    for (const char* c : t.columns) {
      std::string want = nsstr(c)->lowercaseString()->utf8();
      bool found = false;
      for (auto& h : have) found = found || h == want;
      if (!found) return false;
    }
  }
  return true;
}

bool hasSchema(const Ref<SQLiteDatabase>& db, int version) {
  return hasTables(db, schemaTables()) && (version < 2 || hasTables(db, schemaTablesV2()));
}

// Moves the file and its journals to the first free "<name>.rejected-<n>".
Ref<NSString> setFileAside(const Ref<NSString>& path) {
  auto fm = NSFileManager::defaultManager();
  for (int n = 1; n < 10000; ++n) {
    auto target = NSString::stringWithFormat("%@.rejected-%d", path, n);
    if (fm->fileExistsAtPath(target)) continue;
    if (!fm->moveItemAtPath_toPath_error(path, target, nullptr)) return nullptr;
    for (const char* side : {"-wal", "-shm", "-journal"}) {
      auto from = path->stringByAppendingString(nsstr(side));
      if (fm->fileExistsAtPath(from))
        fm->moveItemAtPath_toPath_error(from, target->stringByAppendingString(nsstr(side)), nullptr);
    }
    return target;
  }
  return nullptr;
}

Ref<SQLiteDatabase> openReadOnly(const Ref<NSString>& path) {
  auto db = SQLiteDatabase::databaseWithPath(path);
  return db->openWithFlags(SQLITE_OPEN_READONLY) ? db : nullptr;
}

void configure(const Ref<SQLiteDatabase>& db) {
  db->executeStatements("PRAGMA synchronous=NORMAL"_ns);
  // The next open reads the log as it is; closing need not fold it in.
  sqlite3_db_config(db->sqliteHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

}  // namespace

bool reopen(const Ref<SQLiteDatabase>& db, bool readOnly) {
  if (db->isOpen()) return true;
  if (!db->openWithFlags(readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE)) return false;
  if (!readOnly) configure(db);
  return true;
}

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> m = {{1, kSchemaV1}, {2, kSchemaV2}};
  return m;
}

OpenResult openAndMigrate(const Ref<NSString>& path, const std::vector<Migration>& steps) {
  OpenResult out;
  auto fm = NSFileManager::defaultManager();
  fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  const int target = steps.empty() ? 0 : steps.back().version;

  for (int attempt = 0; attempt < 2; ++attempt) {
    auto db = SQLiteDatabase::databaseWithPath(path);
    bool opened = db->open();
    Check check = opened ? checkFile(db) : Check::Failed;
    if (check == Check::Failed && opened) {
      // Not a file SQLite rejects (busy, no permission): read what is there.
      db->close();
      out.db = openReadOnly(path);
      out.readOnly = true;
      return out;
    }
    if (!opened || check == Check::Rejected) {
      db->close();
      if (!fm->fileExistsAtPath(path) || attempt > 0) return out;
      out.setAside = setFileAside(path);
      if (!out.setAside) return out;
      continue;
    }

    int version = db->userVersion();
    out.version = version;
    if (version > target) {
      db->close();
      out.db = openReadOnly(path);
      out.readOnly = true;
      return out;
    }
    // Set first, so that even the switch to the log syncs as little as it can.
    configure(db);
    if (!db->executeStatements("PRAGMA journal_mode=WAL"_ns)) {
      db->close();
      out.db = openReadOnly(path);
      out.readOnly = true;
      return out;
    }

    bool failed = false;
    for (const auto& step : steps) {
      if (step.version <= version) continue;
      if (!db->beginTransaction()) {
        failed = true;
        break;
      }
      bool ok = db->executeStatements(nsstr(step.sql)) && db->setUserVersion(step.version);
      if (!ok || !db->commit()) {
        db->rollback();
        failed = true;
        break;
      }
      version = step.version;
    }
    out.version = version;
    if (failed) {
      db->close();
      out.db = openReadOnly(path);
      out.readOnly = true;
      return out;
    }
    if (!hasSchema(db, version)) {
      db->close();
      if (attempt > 0) return out;
      out.setAside = setFileAside(path);
      if (!out.setAside) return out;
      continue;
    }
    out.db = db;
    return out;
  }
  return out;
}

// ------------------------------------------------------------------ rows

#define LIBRARY_BOOK_COLUMNS                                                              \
  "BookID,Owner,Title,Author,Editor,BookURL,CoverURL,Format,BookType,ContentType,GroupID," \
  "SortedIndex,DownloadStatus,ReadingProgress,NewChapters,NotAutoUpload,NotOnShelf,"       \
  "VerticalWriting,Districts"

const char* const kBookInsertSQL =
    "insert into BookInfo (" LIBRARY_BOOK_COLUMNS ") values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* const kBookUpdateSQL =
    "update BookInfo set BookID=?,Owner=?,Title=?,Author=?,Editor=?,BookURL=?,CoverURL=?,"
    "Format=?,BookType=?,ContentType=?,GroupID=?,SortedIndex=?,DownloadStatus=?,"
    "ReadingProgress=?,NewChapters=?,NotAutoUpload=?,NotOnShelf=?,VerticalWriting=?,"
    "Districts=? where ID=?";
const char* const kBookSelectSQL =
    "select ID," LIBRARY_BOOK_COLUMNS
    ",ReadingTime from BookInfo where ContentType='' or Owner=? order by SortedIndex desc, ID desc";

namespace {
Ref<NSString> text(const Ref<NSString>& s) { return s ? s : NSString::string(); }
Ref<NSString> column(const Ref<SQLiteResultSet>& rs, const char* name) {
  return text(rs->columnIsNull(nsstr(name)) ? nullptr : rs->stringForColumn(nsstr(name)));
}
}  // namespace

std::vector<SQLiteArg> bookValues(const Ref<BookInfo>& b) {
  return {text(b->bookID()),
          text(b->owner()),
          text(b->title()),
          text(b->author()),
          text(b->editor()),
          text(b->bookURL()),
          b->coverURL() ? SQLiteArg(b->coverURL()) : SQLiteArg(nullptr),
          static_cast<long long>(b->format()),
          static_cast<long long>(b->bookType()),
          text(b->contentType()),
          b->bookGroupId(),
          b->sortedIndex(),
          static_cast<long long>(b->downloadStatus()),
          static_cast<long long>(b->readingProgress()),
          static_cast<long long>(b->numberOfNewChapters()),
          b->notAutoUpload(),
          b->notOnShelf(),
          b->isVerticalWritingMode(),
          b->supportDistrictString()};
}

namespace {

// The insert statement of one connection, finalized with it.
class InsertStatement : public NSObject {
  NS_CLASS(InsertStatement, NSObject)
 public:
  ~InsertStatement() override {
    if (stmt) sqlite3_finalize(stmt);
  }
  sqlite3_stmt* stmt = nullptr;
};
const char kInsertStatementKey = 0;

bool bindValue(sqlite3_stmt* stmt, int place, const id& value) {
  if (!value) return sqlite3_bind_null(stmt, place) == SQLITE_OK;
  if (auto n = as<NSNumber>(value)) return sqlite3_bind_int64(stmt, place, n->longLongValue()) == SQLITE_OK;
  if (auto t = as<NSString>(value)) {
    const char* u = t->UTF8String();
    return sqlite3_bind_text(stmt, place, u, -1, SQLITE_TRANSIENT) == SQLITE_OK;
  }
  return false;
}

}  // namespace

long long insertBook(const Ref<SQLiteDatabase>& db, const Ref<BookInfo>& book) {
  sqlite3* handle = db->sqliteHandle();
  if (!handle) return 0;
  auto holder = as<InsertStatement>(db->associatedObject(&kInsertStatementKey));
  if (!holder || !holder->stmt || sqlite3_db_handle(holder->stmt) != handle) {
    // A connection opened again: its old statement goes with the old holder.
    holder = InsertStatement::new_();
    if (sqlite3_prepare_v2(handle, kBookInsertSQL, -1, &holder->stmt, nullptr) != SQLITE_OK) return 0;
    db->setAssociatedObject(&kInsertStatementKey, holder);
  }
  sqlite3_stmt* stmt = holder->stmt;
  auto values = bookValues(book);
  bool ok = static_cast<int>(values.size()) == sqlite3_bind_parameter_count(stmt);
  for (size_t i = 0; ok && i < values.size(); ++i) ok = bindValue(stmt, static_cast<int>(i) + 1, values[i].value());
  ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
  long long row = ok ? sqlite3_last_insert_rowid(handle) : 0;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return row;
}

Ref<BookInfo> readBook(const Ref<SQLiteResultSet>& rs) {
  auto b = BookInfo::alloc()->init();
  b->setIndex(rs->longLongIntForColumn("ID"_ns));
  b->setBookID(column(rs, "BookID"));
  b->setOwner(column(rs, "Owner"));
  b->setTitle(column(rs, "Title"));
  b->setAuthor(column(rs, "Author"));
  b->setEditor(column(rs, "Editor"));
  b->setBookURL(column(rs, "BookURL"));
  b->setCoverURL(rs->columnIsNull("CoverURL"_ns) ? nullptr : rs->stringForColumn("CoverURL"_ns));
  b->setFormat(rs->longLongIntForColumn("Format"_ns));
  b->setBookType(rs->longLongIntForColumn("BookType"_ns));
  b->setContentType(column(rs, "ContentType"));
  b->setBookGroupId(rs->longLongIntForColumn("GroupID"_ns));
  b->setSortedIndex(rs->longLongIntForColumn("SortedIndex"_ns));
  b->setDownloadStatus(rs->longLongIntForColumn("DownloadStatus"_ns));
  b->setReadingProgress(rs->longLongIntForColumn("ReadingProgress"_ns));
  b->setNumberOfNewChapters(rs->longLongIntForColumn("NewChapters"_ns));
  b->setNotAutoUpload(rs->longLongIntForColumn("NotAutoUpload"_ns) != 0);
  b->setNotOnShelf(rs->longLongIntForColumn("NotOnShelf"_ns) != 0);
  b->setVerticalWritingMode(rs->longLongIntForColumn("VerticalWriting"_ns) != 0);
  b->setSupportDistrictByString(column(rs, "Districts"));
  if (rs->columnIndexForName("ReadingTime"_ns) >= 0 && !rs->columnIsNull("ReadingTime"_ns))
    b->setLastReadTime(rs->dateForColumn("ReadingTime"_ns));
  return b;
}

Ref<BookGroup> readGroup(const Ref<SQLiteResultSet>& rs) {
  auto g = BookGroup::new_();
  g->setBookGroupID(rs->longLongIntForColumn("GroupID"_ns));
  g->setGroupName(column(rs, "GroupName"));
  g->setSortedIndex(rs->longLongIntForColumn("SortedIndex"_ns));
  return g;
}

}  // namespace library_db
