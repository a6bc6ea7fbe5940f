#include "update/down_manager.h"

namespace orlo {

TDownManager& TDownManager::Instance() {
    static TDownManager manager;
    return manager;
}

}  // namespace orlo
