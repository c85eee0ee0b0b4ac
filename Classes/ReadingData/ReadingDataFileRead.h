// What the reading-data file holds, read in one pass into plain fields
// before any record object is made. The bytes of the file are parsed as
// a stream (no tree); a parsed document (the sync's) is walked into the
// same fields by the same rules. Private to the module.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reading_file {

// A text of the file, kept in FileData::arena; absent unless present.
struct Span {
  uint32_t at = 0;
  uint32_t len = 0;
  bool present = false;
};

// A position element's attributes; all zero without the element.
struct Position {
  Span chapterID;
  bool hasOffset = false;
  int64_t offset = 0;
  int64_t chapterIndex = 0;
  int64_t paraIndex = 0;
  int64_t atomIndex = 0;
};

enum class Kind : uint8_t { Bookmark, Comment, Digest };

// A root "Bookmark", "Comment" or "Digest", with what its first children
// of each name hold. Positions are read in both layouts: "1.0" puts the
// segment right under "RefContent", later versions under its "Range".
struct Record {
  Kind kind = Kind::Bookmark;
  Span id, author, tag, createTime, lastModTime, lastModeTime, color;
  Span content;  // "Content"'s text
  Span refText;  // "RefContent"/"RefText"'s text
  Position refPos;
  Position start10, end10;
  Position start, end;
};

struct Deletion {
  Span id, time;
};

struct FileData {
  std::string arena;
  Span version, bookRevision, kernelVersion, syncRevision, localModified, readingProgress;
  // The last root "ReadingPosition"; hasReadingPosition without one is NO.
  bool hasReadingPosition = false;
  Position readingPosition;
  std::vector<Record> records;  // in file order
  std::vector<Deletion> deletions;

  std::string_view view(const Span& s) const { return std::string_view(arena).substr(s.at, s.len); }
};

enum class ReadStatus {
  Read,
  NotXml,         // not well-formed, declares entities or nests too deep
  NoVersion,      // the root has no "Version"
  TooManyRecords  // more than kReadingDataMaxRecords records
};

// The file's bytes, parsed as a stream under the XML kit's rules (no
// network, no DTD, no entities, depth 256).
ReadStatus ReadBytes(const char* bytes, size_t size, size_t maxRecords, FileData* out);
// A parsed document's root, read by the same rules.
void ReadTree(xmlNodePtr root, FileData* out);

// Equal fields (the arenas may differ).
bool SameData(const FileData& a, const FileData& b);

}  // namespace reading_file
