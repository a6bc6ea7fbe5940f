// The skin block as it lies in the launcher: the component stream compressed with zlib, then
// enciphered with the skin pass-phrase.
#pragma once
#include "platform/bytes.h"
#include "codec/result.h"

namespace orlo::skin {

// The component stream inside, or why it cannot be had.
Result<Bytes> DecodeSkinBlock(ByteView block);

// The block the operator's tool appends; refuses what is not a compiled stream ("TPF0").
Result<Bytes> EncodeSkinBlock(ByteView component_stream);

}  // namespace orlo::skin
