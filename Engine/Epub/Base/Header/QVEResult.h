#pragma once
// Result codes of the EPUB engine. Every operation that can fail answers one
// of these as an int32 (0 success); codes of the services underneath
// (streams 5500-5509, XML, codecs, fonts) pass through unchanged.
#include <cstdint>

enum QVEResult : int32_t {
  QVE_OK = 0,
  QVE_FAIL = 1,             // no more specific code; nothing found
  QVE_NOT_READY = 4,        // not open, not prepared, or a needed part is missing
  QVE_BAD_ARGUMENT = 5,     // null or empty string, index out of range, reversed range
  QVE_NULL_OUTPUT = 6,
  QVE_NO_MEMORY = 8,
  QVE_ERR_ARCHIVE = 2002,   // archive cannot be opened, or bad archive kind
  QVE_ERR_CHAPTER_FILE = 2007,
  QVE_ERR_FICTION_ARCHIVE_KIND = 2009,
  QVE_ERR_MIMETYPE = 2011,
  QVE_ERR_READ_FILE = 2013,
  QVE_ERR_BAD_XML = 2014,
  QVE_ERR_XML_ROOT = 2015,
  QVE_ERR_OPF_ROOT = 2016,
  QVE_ERR_OPF_NO_METADATA = 2017,
  QVE_ERR_OPF_METADATA_NAME = 2018,
  QVE_ERR_OPF_NO_MANIFEST = 2019,
  QVE_ERR_OPF_NO_ITEM = 2020,
  QVE_ERR_OPF_EMPTY_SPINE = 2022,
  QVE_ERR_NOT_PREPARED = 2027,
  QVE_ERR_NO_PATCH_CHAIN = 2029,
  QVE_ERR_PATCH_APPLY = 2030,
  QVE_ERR_BOOK_FONT_ENGINE = 2040,
  QVE_ERR_NO_PROVIDER = 2041,
  QVE_ERR_CHAPTER_NO_PATH = 2042,
  QVE_ERR_NO_PACKAGE = 2201,
  QVE_ERR_LINK_STRUCTURE = 2214,
  QVE_ERR_PAGINATE_STRUCTURE = 2227,
  QVE_ERR_NO_STRUCTURE = 2228,
  QVE_ERR_NO_PIECE_AT = 2229,
  QVE_ERR_LAYOUT = 2404,
  QVE_ERR_OUTPUT_SYSTEM = 2406,
  QVE_ERR_BEGIN_PAINT = 2407,
  QVE_ERR_LINK_KIND = 2603,
  QVE_ERR_NO_CHAPTER = 3001,
  QVE_ERR_FONT_NOT_REGISTERED = 3002,
  QVE_ERR_ONLINE_NO_ITEM = 4001,
  QVE_ERR_ONLINE_NO_PROVIDER = 4002,
  QVE_ERR_ONLINE_FETCH = 4003,
  QVE_ERR_ONLINE_EMPTY = 4004,
  QVE_ERR_ONLINE_WRAP = 4005,
};
