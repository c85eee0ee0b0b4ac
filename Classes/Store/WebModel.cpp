#include "Classes/Store/Header/WebModel.h"

#include <cmath>
#include <cstdlib>

#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

// Records nest at most three deep; deeper objects are not followed.
constexpr int kMaxRecordDepth = 8;

bool FromText(const Ref<NSString>& s, double* out) {
  if (!s) return false;
  const std::string t = s->utf8();
  if (t.empty() || t.size() > 64) return false;
  char* end = nullptr;
  const double d = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(d)) return false;
  *out = d;
  return true;
}

using Fill = std::function<void(NSObject&, const id&, int)>;

template <class R>
Fill Text(Ref<NSString> R::*m) {
  return [m](NSObject& r, const id& v, int) {
    if (auto t = QVModelMapper::textOf(v)) static_cast<R&>(r).*m = t;
  };
}
template <class R>
Fill Integer(int64_t R::*m) {
  return [m](NSObject& r, const id& v, int) {
    int64_t n = 0;
    if (QVModelMapper::integerOf(v, &n)) static_cast<R&>(r).*m = n;
  };
}
template <class R>
Fill Real(double R::*m) {
  return [m](NSObject& r, const id& v, int) {
    double d = 0;
    if (QVModelMapper::realOf(v, &d)) static_cast<R&>(r).*m = d;
  };
}
template <class R>
Fill Boolean(bool R::*m) {
  return [m](NSObject& r, const id& v, int) {
    double d = 0;
    if (QVModelMapper::realOf(v, &d)) static_cast<R&>(r).*m = d != 0;
  };
}
template <class R>
Fill Array(Ref<NSArray> R::*m) {
  return [m](NSObject& r, const id& v, int) {
    if (auto a = as<NSArray>(v)) static_cast<R&>(r).*m = a;
  };
}
template <class E, class R>
Fill ArrayOf(Ref<NSArray> R::*m) {
  return [m](NSObject& r, const id& v, int depth) {
    auto a = as<NSArray>(v);
    if (!a || depth >= kMaxRecordDepth) return;
    auto out = NSMutableArray::array();
    for (const id& e : *a)
      if (auto object = as<NSDictionary>(e)) out->addObject(QVModelMapper::modelFromDictionary<E>(object, depth + 1));
    static_cast<R&>(r).*m = out;
  };
}
template <class E, class R>
Fill Record(Ref<E> R::*m) {
  return [m](NSObject& r, const id& v, int depth) {
    auto object = as<NSDictionary>(v);
    if (object && depth < kMaxRecordDepth) static_cast<R&>(r).*m = QVModelMapper::modelFromDictionary<E>(object, depth + 1);
  };
}

QVModelFields With(const QVModelFields& base, QVModelFields own) {
  QVModelFields all = base;
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

}  // namespace

// --------------------------------------------------------------- mapper

Ref<NSString> QVModelMapper::textOf(const id& v) {
  if (auto s = as<NSString>(v)) return s;
  if (auto n = as<NSNumber>(v)) {
    if (n->isBool()) return nullptr;
    const double d = n->doubleValue();
    if (!std::isfinite(d)) return nullptr;
    if (d == std::floor(d) && std::fabs(d) < 9.0e15) return NSString::fromUTF8(std::to_string(static_cast<long long>(d)));
    return n->stringValue();
  }
  return nullptr;
}

bool QVModelMapper::realOf(const id& v, double* out) {
  if (auto n = as<NSNumber>(v)) {
    const double d = n->doubleValue();
    if (!std::isfinite(d)) return false;
    *out = d;
    return true;
  }
  return FromText(as<NSString>(v), out);
}

bool QVModelMapper::integerOf(const id& v, int64_t* out) {
  if (auto n = as<NSNumber>(v); n && !n->isBool()) {
    const double d = n->doubleValue();
    if (d == std::floor(d) && std::fabs(d) < 9.0e15) {
      *out = n->longLongValue();
      return true;
    }
  }
  double d = 0;
  if (!realOf(v, &d)) return false;
  // Out of range is no number of this field.
  if (!(d > -9.2e18 && d < 9.2e18)) return false;
  *out = static_cast<int64_t>(d);
  return true;
}

Ref<NSDictionary> QVModelMapper::objectFromJSON(const Ref<NSString>& json) {
  if (!json) return nullptr;
  auto data = json->dataUsingEncoding(NSUTF8StringEncoding);
  if (!data || data->length() > kMaxJSONBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
}

void QVModelMapper::fill(NSObject& record, const QVModelFields& fields, const Ref<NSDictionary>& object, int depth) {
  if (!object) return;
  for (const auto& f : fields) {
    id v = object;
    const std::string path = f.keyPath;
    size_t start = 0;
    while (v) {
      const size_t dot = path.find('.', start);
      auto d = as<NSDictionary>(v);
      v = d ? d->objectForKey(NSString::fromUTF8(path.substr(start, dot == std::string::npos ? dot : dot - start)))
            : nullptr;
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    if (!v || isKind<NSNull>(v)) continue;
    f.fill(record, v, depth);
  }
}

// -------------------------------------------------------------- records

#define TEXT(C, n, k) {#n, k, Text<C>(&C::n##_)}
#define INT(C, n, k) {#n, k, Integer<C>(&C::n##_)}
#define REAL(C, n, k) {#n, k, Real<C>(&C::n##_)}
#define BOOL(C, n, k) {#n, k, Boolean<C>(&C::n##_)}
#define ARRAY(C, n, k) {#n, k, Array<C>(&C::n##_)}
#define ARRAY_OF(C, E, n, k) {#n, k, ArrayOf<E, C>(&C::n##_)}
#define RECORD(C, E, n, k) {#n, k, Record<E, C>(&C::n##_)}

const QVModelFields& WebModel::modelFields() {
  static const QVModelFields f = {TEXT(WebModel, func, "func"), TEXT(WebModel, type, "type"),
                                  TEXT(WebModel, msgid, "msgid")};
  return f;
}

const QVModelFields& LoginModel::modelFields() { return WebModel::modelFields(); }

const QVModelFields& DownloadBookModel::modelFields() {
  using C = DownloadBookModel;
  static const QVModelFields f = With(WebModel::modelFields(), {TEXT(C, bookUuid, "params.bookUuid"),
                                                                TEXT(C, state, "params.state"),
                                                                TEXT(C, trace_id, "params.trace_id")});
  return f;
}

const QVModelFields& UpdatePurchasedInfo::modelFields() {
  using C = UpdatePurchasedInfo;
  static const QVModelFields f = With(WebModel::modelFields(), {TEXT(C, fictionId, "params.fictionId"),
                                                                TEXT(C, bookUuid, "params.book.bookUuid"),
                                                                TEXT(C, orderUuid, "params.book.orderUuid")});
  return f;
}

const QVModelFields& WebRechargeModel::modelFields() {
  using C = WebRechargeModel;
  static const QVModelFields f = With(WebModel::modelFields(), {INT(C, value, "params.value")});
  return f;
}

const QVModelFields& OpenBookModel::modelFields() {
  using C = OpenBookModel;
  static const QVModelFields f =
      With(WebModel::modelFields(), {TEXT(C, bookUuid, "params.bookUuid"), TEXT(C, fictionId, "params.fictionId"),
                                     INT(C, chapterIndex, "params.chapterIndex"), TEXT(C, trace_id, "params.trace_id")});
  return f;
}

const QVModelFields& ShareParams::modelFields() {
  using C = ShareParams;
  static const QVModelFields f = {
      TEXT(C, platform, "platform"),
      TEXT(C, url, "url"),
      TEXT(C, title, "title"),
      TEXT(C, summary, "summary"),
      TEXT(C, wx_title, "wx_title"),
      TEXT(C, wx_pic_url, "wx_pic_url"),
      TEXT(C, wx_summary, "wx_summary"),
      TEXT(C, wx_friends_title, "wx_friends_title"),
      TEXT(C, wx_friends_pic_url, "wx_friends_pic_url"),
      TEXT(C, wx_friends_summary, "wx_friends_summary"),
      TEXT(C, weibo_title, "weibo_title"),
      TEXT(C, weibo_pic_url, "weibo_pic_url"),
      TEXT(C, weibo_summary, "weibo_summary"),
      TEXT(C, book_ids, "book_ids"),
      TEXT(C, trace_ids, "trace_ids"),
  };
  return f;
}

const QVModelFields& ShareModel::modelFields() {
  using C = ShareModel;
  static const QVModelFields f = With(WebModel::modelFields(), {RECORD(C, ShareParams, params, "params")});
  return f;
}

const QVModelFields& OpenWebModel::modelFields() {
  using C = OpenWebModel;
  static const QVModelFields f = {TEXT(C, url, "url"), TEXT(C, title, "title"), BOOL(C, half, "half")};
  return f;
}

const QVModelFields& OpenMultiPagesModel::modelFields() {
  using C = OpenMultiPagesModel;
  static const QVModelFields f = {ARRAY_OF(C, OpenWebModel, data, "data"), INT(C, position, "position")};
  return f;
}

const QVModelFields& Child::modelFields() {
  using C = Child;
  static const QVModelFields f = {INT(C, sid, "sid"), TEXT(C, category_id, "category_id"), TEXT(C, label, "label")};
  return f;
}

const QVModelFields& Categories::modelFields() {
  using C = Categories;
  static const QVModelFields f = {INT(C, sid, "sid"), TEXT(C, label, "label"), TEXT(C, category_id, "category_id"),
                                  RECORD(C, Child, child, "child")};
  return f;
}

const QVModelFields& Related::modelFields() {
  using C = Related;
  static const QVModelFields f = {
      INT(C, score_count, "score_count"),   TEXT(C, book_id, "book_id"),     TEXT(C, title, "title"),
      TEXT(C, category_name, "category_name"), TEXT(C, summary, "summary"), INT(C, ad_duration, "ad_duration"),
      TEXT(C, editors, "editors"),          REAL(C, score, "score"),         TEXT(C, main_tag, "main_tag"),
      INT(C, ad_level, "ad_level"),         INT(C, allow_free_read, "allow_free_read"), TEXT(C, cover, "cover"),
      TEXT(C, updated, "updated"),          INT(C, webreader, "webreader"),  TEXT(C, afs, "afs"),
      TEXT(C, authors, "authors"),          INT(C, sid, "sid"),              INT(C, quality, "quality"),
      INT(C, paper_price, "paper_price"),   INT(C, ad_time, "ad_time"),      INT(C, ad, "ad"),
      INT(C, new_price, "new_price"),       INT(C, price, "price"),          INT(C, comment_count, "comment_count"),
  };
  return f;
}

const QVModelFields& Author_Detail::modelFields() {
  using C = Author_Detail;
  static const QVModelFields f = {TEXT(C, introduction, "introduction"), INT(C, role_type, "role_type"),
                                  TEXT(C, uuid, "uuid"),   TEXT(C, email, "email"),
                                  TEXT(C, weibo, "weibo"), TEXT(C, blog, "blog"),
                                  TEXT(C, name, "name")};
  return f;
}

const QVModelFields& AddBookToShelfModel::modelFields() {
  using C = AddBookToShelfModel;
  static const QVModelFields f = {
      ARRAY(C, author_name, "author_name"),
      ARRAY_OF(C, Categories, categories, "categories"),
      INT(C, score, "score"),
      INT(C, id, "id"),
      TEXT(C, revision, "revision"),
      INT(C, trial_size, "trial_size"),
      TEXT(C, trial_md5, "trial_md5"),
      TEXT(C, cover, "cover"),
      INT(C, ad, "ad"),
      INT(C, weight, "weight"),
      INT(C, word_count, "word_count"),
      TEXT(C, identifier, "identifier"),
      INT(C, ad_duration, "ad_duration"),
      TEXT(C, title, "title"),
      TEXT(C, issued, "issued"),
      INT(C, ad_level, "ad_level"),
      INT(C, paper_price, "paper_price"),
      INT(C, size_l, "size_l"),
      TEXT(C, url, "url"),
      INT(C, score_count, "score_count"),
      REAL(C, new_price, "new_price"),
      INT(C, type, "type"),
      TEXT(C, features, "features"),
      INT(C, source, "source"),
      ARRAY(C, toc, "toc"),
      TEXT(C, translators, "translators"),
      INT(C, comment_count, "comment_count"),
      INT(C, quality, "quality"),
      TEXT(C, book_id, "book_id"),
      INT(C, price, "price"),
      TEXT(C, afs, "afs"),
      TEXT(C, category_name, "category_name"),
      BOOL(C, has_change_log, "has_change_log"),
      INT(C, sid, "sid"),
      INT(C, epub_size, "epub_size"),
      TEXT(C, illustrators, "illustrators"),
      ARRAY_OF(C, Related, related, "related"),
      INT(C, right_id, "right_id"),
      TEXT(C, opf, "opf"),
      TEXT(C, category_ids, "category_ids"),
      TEXT(C, series_name, "series_name"),
      ARRAY(C, author_ids, "author_ids"),
      TEXT(C, platforms, "platforms"),
      ARRAY(C, tags, "tags"),
      TEXT(C, source_id, "source_id"),
      TEXT(C, main_tag, "main_tag"),
      TEXT(C, epub_md5, "epub_md5"),
      INT(C, webreader, "webreader"),
      TEXT(C, content, "content"),
      TEXT(C, series_id, "series_id"),
      INT(C, allow_free_read, "allow_free_read"),
      INT(C, size_s, "size_s"),
      TEXT(C, editors, "editors"),
      TEXT(C, updated, "updated"),
      INT(C, ad_time, "ad_time"),
      TEXT(C, epub, "epub"),
      ARRAY_OF(C, Author_Detail, author_detail, "author_detail"),
      TEXT(C, summary, "summary"),
      TEXT(C, opf_md5, "opf_md5"),
      TEXT(C, trial, "trial"),
      TEXT(C, authors, "authors"),
      TEXT(C, trace_id, "trace_id"),
      TEXT(C, rights, "rights"),
  };
  return f;
}
