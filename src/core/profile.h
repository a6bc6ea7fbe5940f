// The profile appended to the launcher file, found through the 16-byte trailer at its end
// (before any certificate table that code signing added afterwards).
//
//   program image | skin block | profile block (2348) | kit32 | kit64 | trailer (16) | [certificate table]
#pragma once
#include <cstdint>
#include <filesystem>

#include "platform/bytes.h"
#include "codec/result.h"
#include "core/file_reader.h"
#include "core/profile_record.h"

namespace orlo {

inline constexpr std::size_t kProfileBlockSize = 2348;
inline constexpr std::size_t kTrailerSize = 16;
inline constexpr std::uint32_t kTrailerFlag = 99999999;

struct Trailer {
    std::uint32_t nImageSize = 0;
    std::uint32_t nKit32Size = 0;
    std::uint32_t nKit64Size = 0;
    std::uint32_t nTrailerFlag = 0;
};

// Length of what stands behind the trailer (0 for an unsigned file), found by probing just
// before the certificate table. Never negative, never beyond the file.
std::int64_t FindTrailer(FileReader& file);

// Where the pieces of the tail lie, for a given tail length.
struct ProfileLocation {
    std::int64_t trailer_pos = 0;
    std::int64_t block_pos = 0;
    Trailer trailer;
};
Result<ProfileLocation> LocateProfile(FileReader& file, std::int64_t tail_length);

// The record enciphered with the inner pass-phrase, then the outer one, and back.
Bytes EncipherProfileBlock(ByteView record);
Result<Bytes> DecipherProfileBlock(ByteView block);

// Reads the profile of any launcher file.
Result<AExecutableStructure> ReadProfileFrom(const std::filesystem::path& exe);

// The running launcher's own profile. Start-up reads it once and hands it on. False when it
// cannot be read: the launcher is then to end.
bool ReadProfile(AExecutableStructure& record);
// The trace lines the controller writes of the profile it was handed.
void TraceExeInfo(const AExecutableStructure& record);

}  // namespace orlo
