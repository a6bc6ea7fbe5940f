/*
 * Builds the machine description that account requests send: an MD5 fingerprint of the first
 * usable NetBIOS adapter address, the first disk's serial and the first processor's CPUID text,
 * plus a Windows name, the computer name and a number taken from ECX. Pure helpers turn raw
 * buffers and registers into text, so tests can run them without hardware, and the Get functions
 * feed them from the platform layer. TCPUIDInfo reads processors through ICpuAccess. It pins the
 * process to each processor in turn before reading CPUID, then puts the original affinity back.
 */
#include "account/device_identity.h"

#include <cstdio>
#include <string_view>

#include "codec/digest.h"

namespace orlo {
namespace {

// AdapterAddressText always prints this many bytes and pads a shorter buffer with zeros.
constexpr std::size_t kAddressSize = 6;
constexpr std::size_t kSerialOffset = 20;  // word 10
constexpr std::size_t kSerialSize = 20;    // words 10 to 19

// Blanks and control characters at either end, as the Windows side's Trim removes them.
std::string Trimmed(std::string_view text) {
    // Any byte at or below space counts as blank, so tabs, newlines and NULs in a fixed-width
    // field are stripped too. The cast keeps bytes above 127 from reading as negative and being
    // stripped.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

const char* NtName(std::uint32_t major, std::uint32_t minor, bool workstation) {
    // Major and minor are folded into one key, so 6.1 becomes 601. An unknown pair gives an empty
    // name, which leaves two spaces between "Windows" and the service pack in OsVersionText.
    switch (major * 100 + minor) {
        case 351:
            return "NT 3.51";
        case 400:
            return "NT 4.0";
        case 500:
            return "2000";
        case 501:
            return "XP";
        case 502:
            return "2003";
        case 600:
            return workstation ? "Vista" : "Server 2008";
        case 601:
            return workstation ? "7" : "Server 2008 R2";
        case 602:
            return workstation ? "8" : "Server 2012";
        case 603:
            return workstation ? "8.1" : "Server 2012 R2";
        case 1000:
            return workstation ? "10" : "Server 2016";
        default:
            return "";
    }
}

// 98 reports 4.10 and Me 4.90.
const char* Win9xName(std::uint32_t major, std::uint32_t minor) {
    // An unlisted minor gets the same generic name as any major other than 4.
    if (major != 4) return "9x";
    switch (minor) {
        case 0:
            return "95";
        case 10:
            return "98";
        case 90:
            return "Me";
        default:
            return "9x";
    }
}

const char* WindowsName(const platform::OsVersion& v) {
    switch (v.platform_id) {
        case platform::kPlatformNT:
            // Only the NT branch looks at product_type.
            return NtName(v.major, v.minor, v.product_type == platform::kProductWorkstation);
        case platform::kPlatformWin9x:
            return Win9xName(v.major, v.minor);
        case platform::kPlatformWin32s:
            return "32";
        default:
            return "";
    }
}

// Each ICpuAccess call is passed straight to the platform layer.
class SystemCpu final : public ICpuAccess {
  public:
    int ProcessorCount() override { return platform::ProcessorCount(); }
    std::optional<std::uint64_t> AffinityMask() override { return platform::ProcessAffinityMask(); }
    bool SetAffinityMask(std::uint64_t mask) override { return platform::SetProcessAffinityMask(mask); }
    std::optional<platform::CpuidRegisters> CpuidLeaf1() override { return platform::CpuidLeaf1(); }
};

}  // namespace

ICpuAccess& SystemCpuAccess() {
    // Function-local static, created on first use. Every default-constructed TCPUIDInfo keeps a
    // reference to this one instance.
    static SystemCpu cpu;
    return cpu;
}

std::string CpuIdText(const platform::CpuidRegisters& r, TCPUIdFormat format) {
    // Upper-case digits: the fingerprint hashes this text, so the case is part of the value.
    const char* pattern = format == ifDashed ? "%08X-%08X-%08X-%08X" : "%08X%08X%08X%08X";
    // Four eight-digit fields, three dashes and the terminator need 36 bytes, so 40 never
    // truncates.
    char text[40];
    std::snprintf(text, sizeof text, pattern, static_cast<unsigned>(r.eax), static_cast<unsigned>(r.ebx),
                  static_cast<unsigned>(r.ecx), static_cast<unsigned>(r.edx));
    return text;
}

// Reads at once, so a new object already holds one entry per processor it could bind to.
TCPUIDInfo::TCPUIDInfo(ICpuAccess& cpu) : FCpu(cpu) { ReadCPUId(); }

void TCPUIDInfo::SetCPUIdFormat(TCPUIdFormat format) {
    // Setting the same format again skips a rescan, which would bind the process to every
    // processor once more.
    if (format == FCPUIdFormat) return;
    FCPUIdFormat = format;
    ReadCPUId();
}

void TCPUIDInfo::ReadCPUId() {
    // Both lists are cleared before the mask is read. If the mask cannot be read, the object has
    // no examined processors and the accessors return empty and false.
    FCPUInfos.clear();
    FSupportCpuIds.clear();
    FCPUCount = FCpu.ProcessorCount();
    std::optional<std::uint64_t> saved = FCpu.AffinityMask();
    if (!saved) return;

    // Restores the saved mask on every way out, an exception included.
    struct Restore {
        ICpuAccess& cpu;
        std::uint64_t mask;
        ~Restore() { cpu.SetAffinityMask(mask); }
    } restore{FCpu, *saved};

    // The loop stops at the first processor the process cannot be bound to, so ExaminedCount can
    // be smaller than CPUCount.
    for (int i = 0; i < FCPUCount; ++i) {
        // A process affinity mask has 32 bits on the release target, so processor 32 is bound
        // to processor 0 again.
        if (!FCpu.SetAffinityMask(std::uint64_t{1} << (i % 32))) break;
        std::optional<platform::CpuidRegisters> regs = FCpu.CpuidLeaf1();
        // A processor without leaf 1 still gets an entry, false with empty text, so both vectors
        // stay aligned by index.
        FSupportCpuIds.push_back(regs.has_value());
        FCPUInfos.push_back(regs ? CpuIdText(*regs, FCPUIdFormat) : std::string());
    }
}

std::string TCPUIDInfo::CPUInfoString(int index) const {
    // The bound is the examined count, not CPUCount, because the loop may stop early.
    if (index < 0 || index >= ExaminedCount()) return {};
    return FCPUInfos[static_cast<std::size_t>(index)];
}

bool TCPUIDInfo::SupportCPUId(int index) const {
    if (index < 0 || index >= ExaminedCount()) return false;
    return FSupportCpuIds[static_cast<std::size_t>(index)];
}

std::string AdapterAddressText(ByteView status) {
    std::string text;
    // Example: bytes 00 1A 2B give 00-1A-2B-00-00-00.
    for (std::size_t i = 0; i < kAddressSize; ++i) {
        char part[4];
        std::snprintf(part, sizeof part, "%02X", i < status.size() ? status[i] : 0u);
        if (i > 0) text += '-';
        text += part;
    }
    return text;
}

std::string ChooseAdapterAddress(std::span<const Bytes> statuses) {
    for (const Bytes& status : statuses) {
        // A leading zero byte makes a buffer unusable for this choice. The first usable one wins,
        // whatever follows it.
        if (!status.empty() && status[0] != 0) return AdapterAddressText(status);
    }
    // With no usable buffer the last one read is printed anyway. With none at all, the empty view
    // gives 00-00-00-00-00-00.
    return AdapterAddressText(statuses.empty() ? ByteView() : ByteView(statuses.back()));
}

std::string DiskSerialFromIdentify(ByteView identify) {
    // Bytes 20 through 39 must all be present. A shorter buffer, an empty one included, gives an
    // empty serial rather than a partial one.
    if (identify.size() < kSerialOffset + kSerialSize) return {};
    std::string serial;
    // Each word holds two characters with the bytes swapped, so the second byte is emitted first:
    // stored "B","A" gives "AB".
    for (std::size_t i = kSerialOffset; i < kSerialOffset + kSerialSize; i += 2) {
        serial += static_cast<char>(identify[i + 1]);
        serial += static_cast<char>(identify[i]);
    }
    return Trimmed(serial);
}

std::string OsVersionText(const std::optional<platform::OsVersion>& version) {
    // The fallback keeps both separators around the empty name and service pack.
    if (!version) return "Microsoft Windows  ";
    return "Microsoft Windows " + std::string(WindowsName(*version)) + " " + Trimmed(version->service_pack);
}

std::string EquipmentNumText(std::uint32_t ecx) {
    // The hypervisor bit makes ECX negative as a signed number; in 64 bits even the most
    // negative one has an absolute value.
    std::int64_t value = static_cast<std::int32_t>(ecx);
    // Example: ECX 0x80000001 reads as -2147483647 and gives "2147483647"; 0x80000000 gives
    // "2147483648".
    return std::to_string(value < 0 ? -value : value);
}

std::string GetAdapterAddress() {
    std::vector<Bytes> statuses;
    // If the adapter list cannot be read, statuses stays empty and the all-zero address results.
    if (std::optional<Bytes> adapters = platform::NetbiosAdapters()) {
        for (std::uint8_t adapter : *adapters) {
            // An adapter that fails to reset or report adds no buffer, so it can never be the
            // last-resort choice.
            if (!platform::NetbiosReset(adapter)) continue;
            std::optional<Bytes> status = platform::NetbiosAdapterStatus(adapter);
            if (!status) continue;
            statuses.push_back(std::move(*status));
            // Reading stops at the first qualifying adapter, which ChooseAdapterAddress would pick
            // anyway.
            if (!statuses.back().empty() && statuses.back()[0] != 0) break;
        }
    }
    return ChooseAdapterAddress(statuses);
}

std::string GetDiskSerial() {
    std::optional<Bytes> identify = platform::IdentifyFirstDisk();
    // Without identify data the serial is empty, and the fingerprint then hashes only the adapter
    // and processor texts.
    return identify ? DiskSerialFromIdentify(*identify) : std::string();
}

std::string GetDeviceId() {
    // Any exception from the readers or the digest becomes an empty id instead of leaving this
    // function.
    try {
        TCPUIDInfo cpu;
        // The texts are joined in this order before hashing. The processor part uses the dashed
        // form, TCPUIDInfo's default.
        return DeviceMD5(GetAdapterAddress() + GetDiskSerial() + cpu.FirstCPUInfoString());
    } catch (...) {
        return {};
    }
}

std::string GetOSVersionText() { return OsVersionText(platform::SystemOsVersion()); }

std::string GetDeviceName() { return platform::ComputerName(); }

std::string GetEquipmentNum() {
    std::optional<platform::CpuidRegisters> regs = platform::CpuidLeaf1();
    // When CPUID cannot be read, ECX counts as zero and the text is "0".
    return EquipmentNumText(regs ? regs->ecx : 0);
}

DeviceValues ReadDeviceValues() {
    DeviceValues values;
    values.os = GetOSVersionText();
    values.device_id = GetDeviceId();
    return values;
}

}  // namespace orlo
