// What the machine says about itself: processors, network adapters, the first disk, the
// Windows version and the computer's name. The account requests hash some of it into a
// fingerprint, so every call here must answer the same on an unchanged machine.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/bytes.h"

namespace orlo::platform {

struct CpuidRegisters {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// CPUID leaf 1 on the processor the calling thread runs on; none when the processor has no
// CPUID instruction (only possible on i686, where the EFLAGS ID bit decides, or off x86).
std::optional<CpuidRegisters> CpuidLeaf1();

// The number of processors the system reports.
int ProcessorCount();
// The process's affinity mask (bit i: processor i); none when it cannot be read.
std::optional<std::uint64_t> ProcessAffinityMask();
bool SetProcessAffinityMask(std::uint64_t mask);

// NetBIOS: the LAN adapter numbers in the order the system lists them; none when the
// enumeration fails.
std::optional<Bytes> NetbiosAdapters();
bool NetbiosReset(std::uint8_t adapter);
// The adapter status ("*" as call name), 60 bytes beginning with the adapter's address; none
// when the query fails.
std::optional<Bytes> NetbiosAdapterStatus(std::uint8_t adapter);

// The 512 bytes of an ATA IDENTIFY DEVICE of drive 0 through the SCSI miniport of "\\.\Scsi0:";
// none when the device cannot be opened (too few rights are ordinary) or the request fails.
std::optional<Bytes> IdentifyFirstDisk();

// Platform ids as the version information gives them.
inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWin9x = 1;
inline constexpr std::uint32_t kPlatformNT = 2;
inline constexpr std::uint8_t kProductWorkstation = 1;

struct OsVersion {
    std::uint32_t platform_id = kPlatformNT;
    std::uint32_t major = 0, minor = 0;
    // From the extended version information: 0 and empty when it cannot be read.
    std::uint8_t product_type = 0;
    std::string service_pack;
};
// The version the system really runs, whatever the executable's manifest claims; none when
// no version can be read at all.
std::optional<OsVersion> SystemOsVersion();

// The computer's NetBIOS name, at most 15 characters.
std::string ComputerName();

}  // namespace orlo::platform
