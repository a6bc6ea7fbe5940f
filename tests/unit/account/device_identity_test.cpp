/*
 * Tests the parts of the device fingerprint as pure functions: the OS text from version data, the
 * choice of adapter address, the disk serial from identify data, CPUID text and the equipment
 * number. A scripted ICpuAccess then drives TCPUIDInfo, which binds the process to each processor
 * in turn, reads CPUID and restores the saved affinity mask. The last tests run the real functions
 * on this machine. One of them runs this same test binary again as a child process, passing an
 * output path through the environment, to compare both processes' ids.
 */
#include "account/device_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/files.h"

namespace orlo {
namespace {

using platform::CpuidRegisters;
using platform::OsVersion;

// The text is "Microsoft Windows ", the version name, a blank, and the trimmed service pack. An
// empty pack leaves a trailing blank, e.g. "Microsoft Windows 10 ". Product type 3 picks the
// server names for most versions, but 5.1 stays XP.
TEST(DeviceIdentity, OsTextFromPlatformVersionProductTypeAndServicePack) {
    constexpr std::uint8_t ws = platform::kProductWorkstation;
    constexpr std::uint8_t server = 3;
    struct Case {
        std::uint32_t platform, major, minor;
        std::uint8_t product;
        const char* service_pack;
        const char* text;
    };
    const Case cases[] = {
        {platform::kPlatformNT, 10, 0, ws, "", "Microsoft Windows 10 "},
        {platform::kPlatformNT, 10, 0, server, "", "Microsoft Windows Server 2016 "},
        {platform::kPlatformNT, 6, 1, server, "", "Microsoft Windows Server 2008 R2 "},
        {platform::kPlatformNT, 6, 1, ws, " Service Pack 1 ", "Microsoft Windows 7 Service Pack 1"},
        {platform::kPlatformNT, 6, 0, ws, "", "Microsoft Windows Vista "},
        {platform::kPlatformNT, 6, 0, server, "", "Microsoft Windows Server 2008 "},
        {platform::kPlatformNT, 6, 2, ws, "", "Microsoft Windows 8 "},
        {platform::kPlatformNT, 6, 2, server, "", "Microsoft Windows Server 2012 "},
        {platform::kPlatformNT, 6, 3, ws, "", "Microsoft Windows 8.1 "},
        {platform::kPlatformNT, 6, 3, server, "", "Microsoft Windows Server 2012 R2 "},
        {platform::kPlatformNT, 5, 1, server, "Service Pack 3", "Microsoft Windows XP Service Pack 3"},
        {platform::kPlatformNT, 5, 0, ws, "", "Microsoft Windows 2000 "},
        {platform::kPlatformNT, 5, 2, ws, "", "Microsoft Windows 2003 "},
        {platform::kPlatformNT, 4, 0, ws, "Service Pack 6", "Microsoft Windows NT 4.0 Service Pack 6"},
        {platform::kPlatformNT, 3, 51, 0, "", "Microsoft Windows NT 3.51 "},
        // Unknown versions and platforms have no name: the blanks around it stay.
        {platform::kPlatformNT, 6, 4, ws, "Service Pack 1", "Microsoft Windows  Service Pack 1"},
        {platform::kPlatformNT, 11, 0, ws, "", "Microsoft Windows  "},
        {3, 10, 0, ws, "", "Microsoft Windows  "},
        {platform::kPlatformWin9x, 4, 0, 0, "", "Microsoft Windows 95 "},
        {platform::kPlatformWin9x, 4, 10, 0, " A ", "Microsoft Windows 98 A"},
        {platform::kPlatformWin9x, 4, 90, 0, "", "Microsoft Windows Me "},
        {platform::kPlatformWin9x, 4, 3, 0, "", "Microsoft Windows 9x "},
        {platform::kPlatformWin9x, 5, 0, 0, "", "Microsoft Windows 9x "},
        {platform::kPlatformWin32s, 3, 11, 0, "", "Microsoft Windows 32 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor << " type "
                                        << int(c.product));
        OsVersion v;
        v.platform_id = c.platform;
        v.major = c.major;
        v.minor = c.minor;
        v.product_type = c.product;
        v.service_pack = c.service_pack;
        EXPECT_EQ(OsVersionText(v), c.text);
    }
    // No version data gives the same text as an unknown version.
    EXPECT_EQ(OsVersionText(std::nullopt), "Microsoft Windows  ");
}

// The first address whose first byte is nonzero wins; if none qualifies, the last one is used.
// Only the first six bytes show, in upper-case hex joined by dashes. Shorter data is padded with
// 00, and an empty list gives six zero bytes.
TEST(DeviceIdentity, AdapterAddressIsTheFirstNotStartingWithZeroElseTheLastAnswered) {
    const Bytes zero_a = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01};
    const Bytes zero_b = {0x00, 0xAB, 0xCD, 0xEF, 0x01, 0x02};
    const Bytes real_a = {0x52, 0x54, 0x00, 0x9a, 0xbc, 0xde, 0xff};
    const Bytes real_b = {0x08, 0x00, 0x27, 0x10, 0x20, 0x30};
    struct Case {
        std::vector<Bytes> statuses;
        const char* address;
    };
    const Case cases[] = {
        {{real_a}, "52-54-00-9A-BC-DE"},
        {{zero_a}, "00-11-22-33-44-55"},
        {{zero_a, real_a, real_b}, "52-54-00-9A-BC-DE"},
        {{zero_a, zero_b, real_b}, "08-00-27-10-20-30"},
        {{zero_a, zero_b}, "00-AB-CD-EF-01-02"},
        {{}, "00-00-00-00-00-00"},
        {{Bytes{0x7f, 0x01}}, "7F-01-00-00-00-00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(ChooseAdapterAddress(c.statuses), c.address);
    }
}

// The 0xEE filler around bytes 20..39 (words 10..19) would show up in the serial if anything
// outside them were read.
Bytes IdentifyWithSerialWords(std::string_view swapped_serial) {
    Bytes identify(512, 0xEE);
    for (std::size_t i = 0; i < 20; ++i) identify[20 + i] = static_cast<std::uint8_t>(swapped_serial[i]);
    return identify;
}

// Each byte pair is swapped, then blanks and NULs are trimmed at both ends while inner blanks
// stay. For example, "BAC  D" becomes "AB", " C", "D " and trims to "AB CD". Data shorter than 40
// bytes gives an empty serial.
TEST(DeviceIdentity, DiskSerialSwapsTheBytesOfWordsTenToNineteenAndTrims) {
    struct Case {
        std::string words;  // bytes 20..39 as the drive stores them
        const char* serial;
    };
    const Case cases[] = {
        {"    W -DCW4C1E325476", "WD-WCC4E1234567"},
        {"3S9ZBNK0214365 A    ", "S3Z9NB0K123456A"},
        {"BAC  D              ", "AB CD"},
        {std::string("BADC") + std::string(16, '\0'), "ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(DiskSerialFromIdentify(IdentifyWithSerialWords(c.words)), c.serial);
    }
    EXPECT_EQ(DiskSerialFromIdentify(Bytes(39, 'A')), "");
}

TEST(DeviceIdentity, CpuIdTextIsUpperCaseHexDashedOrContinuous) {
    const CpuidRegisters r{0x000906ea, 0x00100800, 0xfffa3203, 0x0178bfff};
    EXPECT_EQ(CpuIdText(r, ifDashed), "000906EA-00100800-FFFA3203-0178BFFF");
    EXPECT_EQ(CpuIdText(r, ifContinuous), "000906EA00100800FFFA32030178BFFF");
    EXPECT_EQ(CpuIdText({}, ifDashed), "00000000-00000000-00000000-00000000");
}

// ECX is read as a signed 32-bit value and its magnitude is printed: 0xFFFFFFFF (-1) gives 1, and
// 0xFFFA3203 gives 0x5CDFD = 380413. 0x80000000 gives 2147483648, which needs more than 32 signed
// bits.
TEST(DeviceIdentity, EquipmentNumberIsNeverNegative) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x80000000u, "2147483648"}, {0xFFFFFFFFu, "1"}, {0xFFFA3203u, "380413"},
        {0x7FFAFBFFu, "2147154943"}, {0x00000000u, "0"}, {0x7FFFFFFFu, "2147483647"},
    };
    for (const auto& [ecx, text] : cases) {
        SCOPED_TRACE(ecx);
        EXPECT_EQ(EquipmentNumText(ecx), text);
    }
    EXPECT_NE(GetEquipmentNum().front(), '-');
}

// A machine of scripted processors: CPUID answers with the bound processor's number in EBX,
// as the initial APIC id does.
class ScriptedCpu : public ICpuAccess {
  public:
    int ProcessorCount() override { return count; }
    std::optional<std::uint64_t> AffinityMask() override { return saved; }
    bool SetAffinityMask(std::uint64_t mask) override {
        masks.push_back(mask);
        // The attempted mask is recorded even when the call fails, while bound keeps the previous
        // binding.
        if (fail_at_call && masks.size() == fail_at_call) return false;
        bound = mask;
        return true;
    }
    std::optional<CpuidRegisters> CpuidLeaf1() override {
        if (without_cpuid == bound) return std::nullopt;
        // EBX carries the bound mask, so processor i reports 1 << i and each read shows which
        // binding it ran under.
        return CpuidRegisters{0x906ea, static_cast<std::uint32_t>(bound), 0, 0};
    }

    int count = 4;
    std::optional<std::uint64_t> saved = 0xF;
    std::size_t fail_at_call = 0;  // 1-based; 0: never
    std::uint64_t without_cpuid = 0;
    std::uint64_t bound = 0xF;
    std::vector<std::uint64_t> masks;
};

// Processor i is bound to 1 << i. The walk goes past a processor without CPUID but stops after the
// first failed binding, whose call still appears, and the saved mask is always restored last. An
// unreadable mask means no affinity calls at all; zero processors means only the restore.
// Unsupported and out-of-range indexes give empty strings.
TEST(DeviceIdentity, ReadCpuIdBindsEachProcessorInTurnAndRestoresTheMask) {
    struct Case {
        const char* name;
        int count;
        std::optional<std::uint64_t> saved;
        std::size_t fail_at_call;
        std::uint64_t without_cpuid;
        std::vector<std::uint64_t> masks;  // every affinity call, the restoring one last
        std::vector<bool> supported;
    };
    const Case cases[] = {
        {"four processors", 4, 0xF, 0, 0, {1, 2, 4, 8, 0xF}, {true, true, true, true}},
        {"second without CPUID", 2, 0x3, 0, 2, {1, 2, 0x3}, {true, false}},
        {"third binding fails", 4, 0xF, 3, 0, {1, 2, 4, 0xF}, {true, true}},
        {"first binding fails", 4, 0xF, 1, 0, {1, 0xF}, {}},
        {"mask unreadable", 4, std::nullopt, 0, 0, {}, {}},
        {"no processors", 0, 0x1, 0, 0, {0x1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCpu cpu;
        cpu.count = c.count;
        cpu.saved = c.saved;
        cpu.fail_at_call = c.fail_at_call;
        cpu.without_cpuid = c.without_cpuid;
        TCPUIDInfo info(cpu);
        EXPECT_EQ(info.CPUCount(), c.count);
        EXPECT_EQ(cpu.masks, c.masks);
        ASSERT_EQ(info.ExaminedCount(), static_cast<int>(c.supported.size()));
        for (std::size_t i = 0; i < c.supported.size(); ++i) {
            int index = static_cast<int>(i);
            EXPECT_EQ(info.SupportCPUId(index), c.supported[i]);
            std::string expected = c.supported[i] ? CpuIdText({0x906ea, 1u << i, 0, 0}, ifDashed) : "";
            EXPECT_EQ(info.CPUInfoString(index), expected);
        }
        EXPECT_EQ(info.FirstCPUInfoString(), info.CPUInfoString(0));
        EXPECT_EQ(info.FirstSupportCPUId(), !c.supported.empty() && c.supported[0]);
        EXPECT_EQ(info.CPUInfoString(info.ExaminedCount()), "");
        EXPECT_FALSE(info.SupportCPUId(-1));
    }
}

// The bit is 1 << (i mod 32): processor 32 is bound with mask 1 like processor 0, so both read
// alike. The restore still uses the full 64-bit saved mask.
TEST(DeviceIdentity, ReadCpuIdWrapsTheAffinityBitAfterThirtyTwoProcessors) {
    ScriptedCpu cpu;
    cpu.count = 34;
    cpu.saved = 0x3FFFFFFFFull;
    TCPUIDInfo info(cpu);
    ASSERT_EQ(cpu.masks.size(), 35u);
    EXPECT_EQ(cpu.masks[31], 0x80000000u);
    EXPECT_EQ(cpu.masks[32], 1u);
    EXPECT_EQ(cpu.masks[33], 2u);
    EXPECT_EQ(cpu.masks[34], 0x3FFFFFFFFull);
    EXPECT_EQ(info.CPUInfoString(32), info.CPUInfoString(0));
}

// The constructor reads once, using two affinity calls for one processor. Setting the same format
// again reads nothing, while a new format reads again, using two more calls.
TEST(DeviceIdentity, ChangingTheFormatReadsAgain) {
    ScriptedCpu cpu;
    cpu.count = 1;
    cpu.saved = 1;
    TCPUIDInfo info(cpu);
    EXPECT_EQ(info.CPUIdFormat(), ifDashed);
    info.SetCPUIdFormat(ifDashed);
    EXPECT_EQ(cpu.masks.size(), 2u);
    info.SetCPUIdFormat(ifContinuous);
    EXPECT_EQ(cpu.masks.size(), 4u);
    EXPECT_EQ(info.FirstCPUInfoString(), "000906EA000000010000000000000000");
}

bool IsLowerHex32(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Runs on the real machine: repeated calls give the same id, the process affinity is the same
// afterwards, and the screen values are expected to be 1024 by 768.
TEST(DeviceIdentity, DeviceIdIsStableLowerHexAndLeavesTheAffinityAsItWas) {
    std::optional<std::uint64_t> mask = platform::ProcessAffinityMask();
    std::string first = GetDeviceId();
    EXPECT_TRUE(IsLowerHex32(first)) << first;
    EXPECT_EQ(GetDeviceId(), first);
    EXPECT_EQ(platform::ProcessAffinityMask(), mask);

    DeviceValues values = ReadDeviceValues();
    EXPECT_EQ(values.device_id, first);
    EXPECT_EQ(values.os, GetOSVersionText());
    EXPECT_EQ(values.os.rfind("Microsoft Windows ", 0), 0u) << values.os;
    EXPECT_EQ(values.width, 1024);
    EXPECT_EQ(values.height, 768);

    std::string name = GetDeviceName();
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 15u);
}

// When this variable is set and not empty, the process acts as the child and writes its id to that
// path.
constexpr const char* kChildOutput = "ORLO_DEVICE_ID_OUT";

void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// The fingerprint must not depend on anything of one process (its processor, its start).
TEST(DeviceIdentity, AnotherProcessComputesTheSameDeviceId) {
    // The child writes its id and returns, so its own run passes without starting another child.
    if (const char* out = std::getenv(kChildOutput); out && *out) {
        std::ofstream(out) << GetDeviceId();
        return;
    }
    auto path = platform::TempDirectory() / ("orlo-device-id-" + std::to_string(std::random_device{}()) + ".txt");
    std::string command = "\"" + platform::PathToUtf8(platform::ExecutablePath()) +
                          "\" --gtest_filter=DeviceIdentity.AnotherProcessComputesTheSameDeviceId";
#ifdef _WIN32
    // cmd /c drops the outermost quotes of a line that begins with one.
    command = "\"" + command + "\"";
#endif
    // Set before std::system so the child inherits it. It is cleared to empty afterwards, which
    // the check above treats as unset, so later tests here do not act as the child.
    SetEnvironment(kChildOutput, platform::PathToUtf8(path));
    int status = std::system(command.c_str());
    SetEnvironment(kChildOutput, "");
    // Status 0 means the child's test run passed and wrote its file.
    ASSERT_EQ(status, 0) << command;
    std::ifstream in(path);
    std::string child((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before removal, since Windows will not delete a file that is still open.
    in.close();
    std::filesystem::remove(path);
    EXPECT_TRUE(IsLowerHex32(child)) << child;
    EXPECT_EQ(child, GetDeviceId());
}

}  // namespace
}  // namespace orlo
