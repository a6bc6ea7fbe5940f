/*
 * Packs a profile into a launcher executable by appending data after its image: an optional skin
 * block, the enciphered profile record, the 32- and 64-bit kits, and a trailer. The trailer holds
 * four 32-bit words: image size, both kit sizes and a flag. A signed file is refused. A file that
 * already ends in a trailer is cut back to its image, but only when replacing.
 */
#include "launcher_image.h"

#include "core/file_reader.h"
#include "core/format.h"
#include "core/pe_image.h"
#include "core/profile.h"
#include "skin/skin_block.h"

namespace orlo::pack {
namespace {

bool IsSigned(ByteView file) {
    // Only the first 4096 bytes are searched for the certificate directory entry; a nonzero
    // address or size in it counts as signed.
    auto entry = CertificateEntryPosition(file.first(std::min<std::size_t>(file.size(), 4096)));
    if (!entry) return false;
    return LoadU32(file.data() + *entry) != 0 || LoadU32(file.data() + *entry + 4) != 0;
}

// The trailer at the very end of an unsigned file, if there is one.
std::optional<Trailer> TrailerAtEnd(ByteView file) {
    // The trailer is the last kTrailerSize bytes, and its fourth word must equal kTrailerFlag.
    if (file.size() < kTrailerSize) return std::nullopt;
    const std::uint8_t* t = file.data() + file.size() - kTrailerSize;
    Trailer trailer{LoadU32(t), LoadU32(t + 4), LoadU32(t + 8), LoadU32(t + 12)};
    if (trailer.nTrailerFlag != kTrailerFlag) return std::nullopt;
    return trailer;
}

void Append(Bytes& out, ByteView more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

Result<Bytes> PackLauncher(PackInput in) {
    using R = Result<Bytes>;
    if (IsSigned(in.launcher)) {
        return R::Fail("the launcher is already signed; pack it first and sign the packed file afterwards");
    }
    if (auto trailer = TrailerAtEnd(in.launcher)) {
        if (!in.replace) return R::Fail("the launcher already carries a profile (use --replace to pack it anew)");
        // TrailerAtEnd already checked the file is at least kTrailerSize long, so the subtraction
        // cannot wrap; cutting to nImageSize drops the old skin, profile and kits.
        if (trailer->nImageSize == 0 || trailer->nImageSize > in.launcher.size() - kTrailerSize) {
            return R::Fail("the launcher's trailer names an image size outside the file; cannot replace");
        }
        in.launcher.resize(trailer->nImageSize);
    }
    if (in.launcher.size() > INT32_MAX) return R::Fail("the launcher is larger than 2 GiB");

    Bytes out = std::move(in.launcher);
    // Taken before anything is appended, so the trailer points at the end of the image.
    const auto image_size = static_cast<std::uint32_t>(out.size());
    AExecutableStructure profile = in.profile;
    if (in.skin_stream) {
        auto block = skin::EncodeSkinBlock(*in.skin_stream);
        if (!block) return R::Fail(block.error());
        // The skin offset counts from the file start: a 100000-byte image and a 2000-byte block
        // give offset 100000 and size 2000, and the profile block begins at 102000.
        profile.nSkinOffset = static_cast<std::int32_t>(out.size());
        profile.nSkinSize = static_cast<std::int32_t>(block->size());
        Append(out, *block);
    }
    // Encoded after the skin fields are set, so the record carries them.
    auto record = EncodeProfileRecord(profile);
    if (!record) return R::Fail(record.error());
    Append(out, EncipherProfileBlock(*record));
    Append(out, in.kit32);
    Append(out, in.kit64);
    std::uint8_t trailer[kTrailerSize];
    StoreU32(trailer, image_size);
    StoreU32(trailer + 4, static_cast<std::uint32_t>(in.kit32.size()));
    StoreU32(trailer + 8, static_cast<std::uint32_t>(in.kit64.size()));
    StoreU32(trailer + 12, kTrailerFlag);
    Append(out, ByteView(trailer, kTrailerSize));
    // Offsets are stored as signed 32-bit values, hence both 2 GiB limits.
    if (out.size() > INT32_MAX) return R::Fail("the packed launcher would be larger than 2 GiB");
    return out;
}

}  // namespace orlo::pack
