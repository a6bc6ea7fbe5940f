// The graphic inside a standard picture's "Data" property.
#pragma once
#include <optional>

#include "platform/bytes.h"

namespace orlo::skin {

// The image file inside a standard picture's data: the graphic kind's short-string name, then
// the graphic's own data. None when the kind is unknown or the data is cut off.
std::optional<Bytes> StandardPictureImage(ByteView data);

}  // namespace orlo::skin
