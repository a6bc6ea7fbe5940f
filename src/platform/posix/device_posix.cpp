// Linux has no NetBIOS, no SCSI miniport and no Windows version: it answers as a Windows 10
// workstation without network adapters or a readable disk would, so the fingerprint is the
// digest of the processor text alone and stays the same from run to run.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "platform/device.h"

namespace orlo::platform {

std::optional<CpuidRegisters> CpuidLeaf1() {
#if defined(__i386__) || defined(__x86_64__)
    CpuidRegisters r;
    if (!__get_cpuid(1, &r.eax, &r.ebx, &r.ecx, &r.edx)) return std::nullopt;
    return r;
#else
    return std::nullopt;
#endif
}

int ProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(std::min<long>(n, INT_MAX)) : 1;
}

// Linux binds threads, not processes; the calling thread is what runs CPUID, so it stands for
// the process.
std::optional<std::uint64_t> ProcessAffinityMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
    std::uint64_t mask = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        // A set beyond 64 processors cannot be restored from a 64-bit mask: better not touch it.
        if (cpu >= 64) return std::nullopt;
        mask |= std::uint64_t{1} << cpu;
    }
    return mask;
}

bool SetProcessAffinityMask(std::uint64_t mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (mask & (std::uint64_t{1} << cpu)) CPU_SET(cpu, &set);
    }
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

std::optional<Bytes> NetbiosAdapters() { return Bytes{}; }

bool NetbiosReset(std::uint8_t) { return false; }

std::optional<Bytes> NetbiosAdapterStatus(std::uint8_t) { return std::nullopt; }

std::optional<Bytes> IdentifyFirstDisk() { return std::nullopt; }

std::optional<OsVersion> SystemOsVersion() {
    OsVersion v;
    v.platform_id = kPlatformNT;
    v.major = 10;
    v.minor = 0;
    v.product_type = kProductWorkstation;
    return v;
}

std::string ComputerName() {
    // NetBIOS names are the host name's first label, upper case, at most 15 characters.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0) return {};
    std::string name(host);
    name = name.substr(0, std::min(name.find('.'), std::size_t{15}));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace orlo::platform
