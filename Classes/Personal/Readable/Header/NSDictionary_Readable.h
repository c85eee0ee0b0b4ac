// Book records (dictionaries) as lists show them: the placeholder cover
// for the record's file kind and the cover size a store record is asked
// in. Main thread.
#pragma once

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace NSDictionary_Readable {

// By the lower-case extension of "name": "txt", "epub" and "pdf" have
// their own picture, anything else the default book cover.
Ref<UIImage> defaultCover(const Ref<NSDictionary>& record);
// "m" on iPad, "s" elsewhere.
Ref<NSString> getCoverSpec(const Ref<NSDictionary>& record);

}  // namespace NSDictionary_Readable
