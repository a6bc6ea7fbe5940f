// The machine as every account request describes it: a fingerprint of network adapter, disk
// and processor, the Windows name, the computer name and a processor number.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/device.h"

namespace orlo {

// The device values held by the application: os and device id once per process, width and
// height follow the chosen resolution.
struct DeviceValues {
    std::string os, device_id;
    int width = 1024, height = 768;
};
// os and device id of this machine; width and height keep their defaults.
DeviceValues ReadDeviceValues();

// What reading the processors needs of the system; tests script it.
class ICpuAccess {
  public:
    virtual ~ICpuAccess() = default;
    virtual int ProcessorCount() = 0;
    virtual std::optional<std::uint64_t> AffinityMask() = 0;
    virtual bool SetAffinityMask(std::uint64_t mask) = 0;
    virtual std::optional<platform::CpuidRegisters> CpuidLeaf1() = 0;
};
ICpuAccess& SystemCpuAccess();

enum TCPUIdFormat { ifContinuous, ifDashed };

// The four CPUID leaf 1 registers as eight upper-case hex digits each, dashed or run together.
std::string CpuIdText(const platform::CpuidRegisters& r, TCPUIdFormat format);

class TCPUIDInfo {
  public:
    explicit TCPUIDInfo(ICpuAccess& cpu = SystemCpuAccess());

    // Binds the process to each processor in turn and reads its CPUID; the affinity mask is
    // restored before it returns.
    void ReadCPUId();

    int CPUCount() const { return FCPUCount; }
    TCPUIdFormat CPUIdFormat() const { return FCPUIdFormat; }
    void SetCPUIdFormat(TCPUIdFormat format);
    // Per examined processor; empty or false past the last one.
    std::string CPUInfoString(int index) const;
    bool SupportCPUId(int index) const;
    int ExaminedCount() const { return static_cast<int>(FCPUInfos.size()); }
    std::string FirstCPUInfoString() const { return CPUInfoString(0); }
    bool FirstSupportCPUId() const { return SupportCPUId(0); }

  private:
    ICpuAccess& FCpu;
    int FCPUCount = 0;
    std::vector<std::string> FCPUInfos;
    std::vector<bool> FSupportCpuIds;
    TCPUIdFormat FCPUIdFormat = ifDashed;
};

// Six bytes as "%02X" joined by "-"; bytes missing from a short buffer count as zero.
std::string AdapterAddressText(ByteView status);
// Among the status buffers read, in adapter order: the first whose address begins with a
// non-zero byte, else the last one; six zero bytes when there is none.
std::string ChooseAdapterAddress(std::span<const Bytes> statuses);
// Serial number from identify data: words 10 to 19 with each word's bytes swapped back,
// trimmed; empty when the data is too short.
std::string DiskSerialFromIdentify(ByteView identify);
// "Microsoft Windows " + name + " " + service pack; none is the version that cannot be read.
std::string OsVersionText(const std::optional<platform::OsVersion>& version);
// The absolute value of ECX read as a signed 32-bit number, in decimal.
std::string EquipmentNumText(std::uint32_t ecx);

std::string GetAdapterAddress();
std::string GetDiskSerial();
// MD5 of adapter address, disk serial and the first processor's text: 32 lower-case hex
// digits, or empty after any failure.
std::string GetDeviceId();
std::string GetOSVersionText();
std::string GetDeviceName();
std::string GetEquipmentNum();

}  // namespace orlo
