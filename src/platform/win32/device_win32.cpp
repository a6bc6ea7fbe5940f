#include <windows.h>
#include <nb30.h>
#include <ntddscsi.h>
#include <winioctl.h>

#include <cpuid.h>

#include <algorithm>
#include <cstring>

#include "platform/device.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace orlo::platform {
namespace {

// From the driver kit's scsi.h, which MinGW keeps out of the ordinary headers:
// (FILE_DEVICE_SCSI << 16) + 0x0501.
constexpr ULONG kIoctlScsiMiniportIdentify = 0x001B0501;
constexpr std::size_t kIdentifySize = 512;

Bytes StatusBuffer(const ADAPTER_STATUS& status) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&status);
    return Bytes(p, p + sizeof status);
}

}  // namespace

std::optional<CpuidRegisters> CpuidLeaf1() {
    // On i686 __get_cpuid toggles the EFLAGS ID bit first; on x86_64 CPUID always exists.
    CpuidRegisters r;
    if (!__get_cpuid(1, &r.eax, &r.ebx, &r.ecx, &r.edx)) return std::nullopt;
    return r;
}

int ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<int>(info.dwNumberOfProcessors);
}

std::optional<std::uint64_t> ProcessAffinityMask() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return std::nullopt;
    return static_cast<std::uint64_t>(process);
}

bool SetProcessAffinityMask(std::uint64_t mask) {
    // A mask beyond the pointer width of a 32-bit process names no processor it can run on.
    if (mask != static_cast<DWORD_PTR>(mask)) return false;
    return ::SetProcessAffinityMask(GetCurrentProcess(), static_cast<DWORD_PTR>(mask)) != 0;
}

std::optional<Bytes> NetbiosAdapters() {
    LANA_ENUM adapters = {};
    NCB ncb = {};
    ncb.ncb_command = NCBENUM;
    ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&adapters);
    ncb.ncb_length = sizeof adapters;
    if (Netbios(&ncb) != NRC_GOODRET) return std::nullopt;
    std::size_t count = std::min<std::size_t>(adapters.length, sizeof adapters.lana);
    return Bytes(adapters.lana, adapters.lana + count);
}

bool NetbiosReset(std::uint8_t adapter) {
    NCB ncb = {};
    ncb.ncb_command = NCBRESET;
    ncb.ncb_lana_num = adapter;
    return Netbios(&ncb) == NRC_GOODRET;
}

std::optional<Bytes> NetbiosAdapterStatus(std::uint8_t adapter) {
    ADAPTER_STATUS status = {};
    NCB ncb = {};
    ncb.ncb_command = NCBASTAT;
    ncb.ncb_lana_num = adapter;
    std::memset(ncb.ncb_callname, ' ', NCBNAMSZ);
    ncb.ncb_callname[0] = '*';
    ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&status);
    ncb.ncb_length = sizeof status;
    UCHAR rc = Netbios(&ncb);
    // The buffer has no room for the name table, so an adapter with names answers "incomplete";
    // the status itself is complete then.
    if (rc != NRC_GOODRET && rc != NRC_INCOMP) return std::nullopt;
    return StatusBuffer(status);
}

std::optional<Bytes> IdentifyFirstDisk() {
    win32::UniqueHandle disk(CreateFileW(L"\\\\.\\Scsi0:", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!disk) return std::nullopt;

    // One buffer serves both ways: the header, then the command going in and the identify
    // data coming back in its place.
    constexpr std::size_t kOutSize = sizeof(SENDCMDOUTPARAMS) - 1 + kIdentifySize;
    alignas(SRB_IO_CONTROL)
        std::uint8_t buffer[sizeof(SRB_IO_CONTROL) + std::max(kOutSize, sizeof(SENDCMDINPARAMS))] = {};
    auto* header = reinterpret_cast<SRB_IO_CONTROL*>(buffer);
    header->HeaderLength = sizeof(SRB_IO_CONTROL);
    std::memcpy(header->Signature, "SCSIDISK", 8);
    header->Timeout = 2;
    header->ControlCode = kIoctlScsiMiniportIdentify;
    header->Length = kOutSize;
    auto* in = reinterpret_cast<SENDCMDINPARAMS*>(buffer + sizeof(SRB_IO_CONTROL));
    in->irDriveRegs.bSectorCountReg = 1;
    in->irDriveRegs.bSectorNumberReg = 1;
    in->irDriveRegs.bDriveHeadReg = 0xA0;
    in->irDriveRegs.bCommandReg = 0xEC;  // IDENTIFY DEVICE
    in->bDriveNumber = 0;
    in->cBufferSize = kIdentifySize;

    DWORD returned = 0;
    if (!DeviceIoControl(disk.get(), IOCTL_SCSI_MINIPORT, buffer, sizeof(SRB_IO_CONTROL) + sizeof(SENDCMDINPARAMS) - 1,
                         buffer, sizeof(SRB_IO_CONTROL) + kOutSize, &returned, nullptr)) {
        return std::nullopt;
    }
    const auto* out = reinterpret_cast<const SENDCMDOUTPARAMS*>(buffer + sizeof(SRB_IO_CONTROL));
    return Bytes(out->bBuffer, out->bBuffer + kIdentifySize);
}

std::optional<OsVersion> SystemOsVersion() {
    // GetVersionEx reports 6.2 to a program without a compatibility manifest naming newer
    // systems; RtlGetVersion tells the truth.
    using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
    RTL_OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    bool extended = false;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        extended = fn && fn(&info) == 0;
    }
    if (!extended) {
        info = {};
        info.dwOSVersionInfoSize = sizeof info;
        extended = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)) != 0;
    }
    if (!extended) {
        info = {};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return std::nullopt;
    }
    OsVersion v;
    v.platform_id = info.dwPlatformId;
    v.major = info.dwMajorVersion;
    v.minor = info.dwMinorVersion;
    if (extended) {
        v.product_type = info.wProductType;
        v.service_pack = win32::Narrow(info.szCSDVersion);
    }
    return v;
}

std::string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) return {};
    return win32::Narrow(std::wstring_view(name, size));
}

}  // namespace orlo::platform
