// Pays for and downloads the next chapters of an open serial fiction. Only
// its model and delegate are kept for now; the work lands with purchases.
#pragma once

#include "Classes/Fiction/Header/ReadingFictionModel.h"

class FictionAutoPayAndDownManager : public NSObject {
  NS_CLASS(FictionAutoPayAndDownManager, NSObject)
 public:
  Ref<FictionAutoPayAndDownManager> initWithFictionModel(const Ref<ReadingFictionModel>& model) {
    model_ = model;
    return self();
  }
  const Ref<ReadingFictionModel>& fictionModel() const { return model_; }
  id delegate() const { return delegate_.lock(); }
  void setDelegate(const id& d) { delegate_ = d; }
  id dataSource() const { return dataSource_.lock(); }
  void setDataSource(const id& d) { dataSource_ = d; }

 private:
  Ref<ReadingFictionModel> model_;
  Weak<NSObject> delegate_, dataSource_;
};
