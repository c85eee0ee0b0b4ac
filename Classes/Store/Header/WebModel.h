// The records a store page's JSON argument is read into before a bridge
// command acts on it, and the mapper that fills them. Each field comes from
// the JSON member of its name, or from a dotted key path ("params.book.
// bookUuid"); a missing or null member leaves the default (nil, 0, NO). A
// number read as text becomes its decimal text, a numeric text read as a
// number that number; a member of another type leaves the default. Array
// fields with an element record keep only the array's objects, each read
// as that record. Records are read-only snapshots. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

// One field of a record: its JSON key path and how a member fills it.
struct QVModelField {
  const char* name;
  const char* keyPath;
  std::function<void(NSObject& record, const id& value, int depth)> fill;
};
using QVModelFields = std::vector<QVModelField>;

namespace QVModelMapper {
// Past this an argument is not parsed.
inline constexpr size_t kMaxJSONBytes = 1 << 20;
// Fills record from the object's members by the fields' key paths.
void fill(NSObject& record, const QVModelFields& fields, const Ref<NSDictionary>& object, int depth);
// The JSON text as an object, or nil when it is not one (or too large).
Ref<NSDictionary> objectFromJSON(const Ref<NSString>& json);
// A record of class T from the JSON text, or nil when it is no object.
template <class T>
Ref<T> modelOfClass(const Ref<NSString>& json) {
  auto object = objectFromJSON(json);
  if (!object) return nullptr;
  auto record = T::alloc()->init();
  fill(*record, T::modelFields(), object, 0);
  return record;
}
template <class T>
Ref<T> modelFromDictionary(const Ref<NSDictionary>& object, int depth = 0) {
  if (!object) return nullptr;
  auto record = T::alloc()->init();
  fill(*record, T::modelFields(), object, depth);
  return record;
}
// Conversions of rule 2.
Ref<NSString> textOf(const id& v);
bool integerOf(const id& v, int64_t* out);
bool realOf(const id& v, double* out);
}  // namespace QVModelMapper

// A read-only field: an accessor named as the field, the member behind it.
#define QV_MODEL_FIELD(Type, name) \
 public:                           \
  const Type& name() const { return name##_; } \
                                   \
 private:                          \
  Type name##_{};

#define QV_MODEL_CLASS(Name, Super)              \
  NS_CLASS(Name, Super)                          \
 public:                                         \
  Ref<Name> init() {                             \
    Super::init();                               \
    return self();                               \
  }                                              \
  static const QVModelFields& modelFields();     \
                                                 \
 private:

// ------------------------------------------------------ command records

// The page's envelope: the command's own values lie under "params".
class WebModel : public NSObject {
  QV_MODEL_CLASS(WebModel, NSObject)
  QV_MODEL_FIELD(Ref<NSString>, func)
  QV_MODEL_FIELD(Ref<NSString>, type)
  QV_MODEL_FIELD(Ref<NSString>, msgid)
};

class LoginModel : public WebModel {
  QV_MODEL_CLASS(LoginModel, WebModel)
};

class DownloadBookModel : public WebModel {
  QV_MODEL_CLASS(DownloadBookModel, WebModel)
  QV_MODEL_FIELD(Ref<NSString>, bookUuid)
  QV_MODEL_FIELD(Ref<NSString>, state)
  QV_MODEL_FIELD(Ref<NSString>, trace_id)
};

class UpdatePurchasedInfo : public WebModel {
  QV_MODEL_CLASS(UpdatePurchasedInfo, WebModel)
  QV_MODEL_FIELD(Ref<NSString>, fictionId)
  QV_MODEL_FIELD(Ref<NSString>, bookUuid)
  QV_MODEL_FIELD(Ref<NSString>, orderUuid)
};

class WebRechargeModel : public WebModel {
  QV_MODEL_CLASS(WebRechargeModel, WebModel)
  QV_MODEL_FIELD(int64_t, value)
};

class OpenBookModel : public WebModel {
  QV_MODEL_CLASS(OpenBookModel, WebModel)
  QV_MODEL_FIELD(Ref<NSString>, bookUuid)
  QV_MODEL_FIELD(Ref<NSString>, fictionId)
  QV_MODEL_FIELD(int64_t, chapterIndex)
  QV_MODEL_FIELD(Ref<NSString>, trace_id)
};

// What a page asks to share; "platform" picks the target.
class ShareParams : public NSObject {
  QV_MODEL_CLASS(ShareParams, NSObject)
  QV_MODEL_FIELD(Ref<NSString>, platform)
  QV_MODEL_FIELD(Ref<NSString>, url)
  QV_MODEL_FIELD(Ref<NSString>, title)
  QV_MODEL_FIELD(Ref<NSString>, summary)
  QV_MODEL_FIELD(Ref<NSString>, wx_title)
  QV_MODEL_FIELD(Ref<NSString>, wx_pic_url)
  QV_MODEL_FIELD(Ref<NSString>, wx_summary)
  QV_MODEL_FIELD(Ref<NSString>, wx_friends_title)
  QV_MODEL_FIELD(Ref<NSString>, wx_friends_pic_url)
  QV_MODEL_FIELD(Ref<NSString>, wx_friends_summary)
  QV_MODEL_FIELD(Ref<NSString>, weibo_title)
  QV_MODEL_FIELD(Ref<NSString>, weibo_pic_url)
  QV_MODEL_FIELD(Ref<NSString>, weibo_summary)
  QV_MODEL_FIELD(Ref<NSString>, book_ids)
  QV_MODEL_FIELD(Ref<NSString>, trace_ids)
};

class ShareModel : public WebModel {
  QV_MODEL_CLASS(ShareModel, WebModel)
  QV_MODEL_FIELD(Ref<ShareParams>, params)
};

// ------------------------------------------------------- plain records

// One page to open; a relative url is its users' to resolve.
class OpenWebModel : public NSObject {
  QV_MODEL_CLASS(OpenWebModel, NSObject)
  QV_MODEL_FIELD(Ref<NSString>, url)
  QV_MODEL_FIELD(Ref<NSString>, title)
  QV_MODEL_FIELD(bool, half)
};

class OpenMultiPagesModel : public NSObject {
  QV_MODEL_CLASS(OpenMultiPagesModel, NSObject)
  QV_MODEL_FIELD(Ref<NSArray>, data)  // OpenWebModel
  QV_MODEL_FIELD(int64_t, position)
};

class Child : public NSObject {
  QV_MODEL_CLASS(Child, NSObject)
  QV_MODEL_FIELD(int64_t, sid)
  QV_MODEL_FIELD(Ref<NSString>, category_id)
  QV_MODEL_FIELD(Ref<NSString>, label)
};

class Categories : public NSObject {
  QV_MODEL_CLASS(Categories, NSObject)
  QV_MODEL_FIELD(int64_t, sid)
  QV_MODEL_FIELD(Ref<NSString>, label)
  QV_MODEL_FIELD(Ref<NSString>, category_id)
  QV_MODEL_FIELD(Ref<Child>, child)
};

class Related : public NSObject {
  QV_MODEL_CLASS(Related, NSObject)
  QV_MODEL_FIELD(int64_t, score_count)
  QV_MODEL_FIELD(Ref<NSString>, book_id)
  QV_MODEL_FIELD(Ref<NSString>, title)
  QV_MODEL_FIELD(Ref<NSString>, category_name)
  QV_MODEL_FIELD(Ref<NSString>, summary)
  QV_MODEL_FIELD(int64_t, ad_duration)
  QV_MODEL_FIELD(Ref<NSString>, editors)
  QV_MODEL_FIELD(double, score)
  QV_MODEL_FIELD(Ref<NSString>, main_tag)
  QV_MODEL_FIELD(int64_t, ad_level)
  QV_MODEL_FIELD(int64_t, allow_free_read)
  QV_MODEL_FIELD(Ref<NSString>, cover)
  QV_MODEL_FIELD(Ref<NSString>, updated)
  QV_MODEL_FIELD(int64_t, webreader)
  QV_MODEL_FIELD(Ref<NSString>, afs)
  QV_MODEL_FIELD(Ref<NSString>, authors)
  QV_MODEL_FIELD(int64_t, sid)
  QV_MODEL_FIELD(int64_t, quality)
  QV_MODEL_FIELD(int64_t, paper_price)
  QV_MODEL_FIELD(int64_t, ad_time)
  QV_MODEL_FIELD(int64_t, ad)
  QV_MODEL_FIELD(int64_t, new_price)
  QV_MODEL_FIELD(int64_t, price)
  QV_MODEL_FIELD(int64_t, comment_count)
};

class Author_Detail : public NSObject {
  QV_MODEL_CLASS(Author_Detail, NSObject)
  QV_MODEL_FIELD(Ref<NSString>, introduction)
  QV_MODEL_FIELD(int64_t, role_type)
  QV_MODEL_FIELD(Ref<NSString>, uuid)
  QV_MODEL_FIELD(Ref<NSString>, email)
  QV_MODEL_FIELD(Ref<NSString>, weibo)
  QV_MODEL_FIELD(Ref<NSString>, blog)
  QV_MODEL_FIELD(Ref<NSString>, name)
};

// The store's book record as the page holds it; source 1 a book, 2 a serial.
class AddBookToShelfModel : public NSObject {
  QV_MODEL_CLASS(AddBookToShelfModel, NSObject)
  QV_MODEL_FIELD(Ref<NSArray>, author_name)
  QV_MODEL_FIELD(Ref<NSArray>, categories)  // Categories
  QV_MODEL_FIELD(int64_t, score)
  QV_MODEL_FIELD(int64_t, id)
  QV_MODEL_FIELD(Ref<NSString>, revision)
  QV_MODEL_FIELD(int64_t, trial_size)
  QV_MODEL_FIELD(Ref<NSString>, trial_md5)
  QV_MODEL_FIELD(Ref<NSString>, cover)
  QV_MODEL_FIELD(int64_t, ad)
  QV_MODEL_FIELD(int64_t, weight)
  QV_MODEL_FIELD(int64_t, word_count)
  QV_MODEL_FIELD(Ref<NSString>, identifier)
  QV_MODEL_FIELD(int64_t, ad_duration)
  QV_MODEL_FIELD(Ref<NSString>, title)
  QV_MODEL_FIELD(Ref<NSString>, issued)
  QV_MODEL_FIELD(int64_t, ad_level)
  QV_MODEL_FIELD(int64_t, paper_price)
  QV_MODEL_FIELD(int64_t, size_l)
  QV_MODEL_FIELD(Ref<NSString>, url)
  QV_MODEL_FIELD(int64_t, score_count)
  QV_MODEL_FIELD(double, new_price)
  QV_MODEL_FIELD(int64_t, type)
  QV_MODEL_FIELD(Ref<NSString>, features)
  QV_MODEL_FIELD(int64_t, source)
  QV_MODEL_FIELD(Ref<NSArray>, toc)
  QV_MODEL_FIELD(Ref<NSString>, translators)
  QV_MODEL_FIELD(int64_t, comment_count)
  QV_MODEL_FIELD(int64_t, quality)
  QV_MODEL_FIELD(Ref<NSString>, book_id)
  QV_MODEL_FIELD(int64_t, price)
  QV_MODEL_FIELD(Ref<NSString>, afs)
  QV_MODEL_FIELD(Ref<NSString>, category_name)
  QV_MODEL_FIELD(bool, has_change_log)
  QV_MODEL_FIELD(int64_t, sid)
  QV_MODEL_FIELD(int64_t, epub_size)
  QV_MODEL_FIELD(Ref<NSString>, illustrators)
  QV_MODEL_FIELD(Ref<NSArray>, related)  // Related
  QV_MODEL_FIELD(int64_t, right_id)
  QV_MODEL_FIELD(Ref<NSString>, opf)
  QV_MODEL_FIELD(Ref<NSString>, category_ids)
  QV_MODEL_FIELD(Ref<NSString>, series_name)
  QV_MODEL_FIELD(Ref<NSArray>, author_ids)
  QV_MODEL_FIELD(Ref<NSString>, platforms)
  QV_MODEL_FIELD(Ref<NSArray>, tags)
  QV_MODEL_FIELD(Ref<NSString>, source_id)
  QV_MODEL_FIELD(Ref<NSString>, main_tag)
  QV_MODEL_FIELD(Ref<NSString>, epub_md5)
  QV_MODEL_FIELD(int64_t, webreader)
  QV_MODEL_FIELD(Ref<NSString>, content)
  QV_MODEL_FIELD(Ref<NSString>, series_id)
  QV_MODEL_FIELD(int64_t, allow_free_read)
  QV_MODEL_FIELD(int64_t, size_s)
  QV_MODEL_FIELD(Ref<NSString>, editors)
  QV_MODEL_FIELD(Ref<NSString>, updated)
  QV_MODEL_FIELD(int64_t, ad_time)
  QV_MODEL_FIELD(Ref<NSString>, epub)
  QV_MODEL_FIELD(Ref<NSArray>, author_detail)  // Author_Detail
  QV_MODEL_FIELD(Ref<NSString>, summary)
  QV_MODEL_FIELD(Ref<NSString>, opf_md5)
  QV_MODEL_FIELD(Ref<NSString>, trial)
  QV_MODEL_FIELD(Ref<NSString>, authors)
  QV_MODEL_FIELD(Ref<NSString>, trace_id)
  QV_MODEL_FIELD(Ref<NSString>, rights)
};
