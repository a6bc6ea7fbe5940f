#include "core/message_type.h"

namespace orlo {

TColor MessageColor(TMessageType kind) {
    switch (kind) {
        case mtError:
            return {255, 0, 0};
        case mtWaringin:
            return {255, 255, 0};
        case mtNormal:
        default:
            return {0, 255, 0};
    }
}

}  // namespace orlo
