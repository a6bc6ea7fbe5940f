// Executables in the game directory come from anywhere: any bytes must read as an image with
// or without a version resource, never as a crash. The input is fed both as a whole image and
// as a bare version block, so the block parser sees garbage that the image walk would refuse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const orlo::ByteView bytes(data, size);
    if (auto block = orlo::FindVersionBlock(bytes)) {
        // The block's own length decides what is read: never more than 16 bits can say.
        if (block->size() > 0xFFFF) std::abort();
        if (auto info = orlo::ParseVersionInfo(*block)) (void)orlo::VersionString(*info, "FileDescription");
    }
    if (auto info = orlo::ParseVersionInfo(bytes)) {
        (void)orlo::VersionString(*info, "FileVersion");
        (void)orlo::FixedFileVersionText(*info);
    }
    return 0;
}
