#include "Classes/Fiction/Header/FictionPreviewModel.h"

Ref<PreviewInfoModel> PreviewInfoModel::modelWithDictionary(const id& entry) {
  auto d = as<NSDictionary>(entry);
  if (!d) return nullptr;
  auto m = PreviewInfoModel::new_();
  m->preview_ = d->objectForKeyAs<NSString>("preview"_ns);
  m->chapterID_ = d->objectForKeyAs<NSString>("chapter_id"_ns);
  return m;
}

Ref<FictionPreviewModel> FictionPreviewModel::modelWithDictionary(const id& answer) {
  auto d = as<NSDictionary>(answer);
  if (!d) return nullptr;
  auto m = FictionPreviewModel::new_();
  auto records = NSMutableArray::array();
  if (auto list = d->objectForKeyAs<NSArray>("data"_ns))
    for (const id& o : *list)
      if (auto r = PreviewInfoModel::modelWithDictionary(o)) records->addObject(r);
  m->data_ = records;
  return m;
}
