// Interface files. Nothing is archived: a code builder registered under a
// file's name makes the file's top-level objects and connects their
// outlets. Loading then runs awakeFromNib on every view of the file, top
// level and below. Main thread.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIView.h"

// The file being loaded, for awakeAfterUsingCoder.
class NSCoder : public NSObject {
  NS_CLASS(NSCoder, NSObject)
 public:
  Ref<NSString> fileName() const { return fileName_; }
  void setFileName(const Ref<NSString>& name) { fileName_ = name; }

 private:
  Ref<NSString> fileName_;
};

namespace UINibLoading {

// Answers the top-level objects; views it makes in place of a placeholder
// go through decodeView so the placeholder may substitute itself.
using Builder = std::function<Ref<NSArray>(const Ref<NSCoder>& coder, const id& owner, const Ref<NSDictionary>& options)>;

// A later registration under the same name replaces the earlier.
void registerBuilder(const Ref<NSString>& name, Builder builder);
// NSBundle's loadNibNamed:owner:options:. An unknown name answers nil.
Ref<NSArray> loadNibNamed_owner_options(const Ref<NSBundle>& bundle, const Ref<NSString>& name, const id& owner,
                                        const Ref<NSDictionary>& options);
// The view, or what its awakeAfterUsingCoder hands back.
Ref<UIView> decodeView(const Ref<UIView>& view, const Ref<NSCoder>& coder);

}  // namespace UINibLoading
