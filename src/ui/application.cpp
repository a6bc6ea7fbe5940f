/*
 * Holds the one process-wide controller reference, an empty function-local static until it is
 * assigned.
 */
#include "ui/application.h"

namespace orlo {

std::shared_ptr<IuApplication>& g_Application() {
    static std::shared_ptr<IuApplication> application;
    return application;
}

}  // namespace orlo
