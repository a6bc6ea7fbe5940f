#include <windows.h>

#include "platform/registry.h"
#include "platform/win32/wide.h"

#include <utility>

namespace orlo::platform {
namespace {

// The release build is 32-bit, so Windows redirects its HKEY_LOCAL_MACHINE\SOFTWARE to
// WOW6432Node. The 64-bit build asks for the same view, so both builds of the launcher and any
// 32-bit game client read and write one record.
constexpr REGSAM kView = KEY_WOW64_32KEY;

HKEY RootKey(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// RegOpenKeyEx takes the path relative to the root, without a leading separator.
std::wstring SubKey(std::string_view key) {
    while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    return win32::Widen(key);
}

class UniqueKey {
  public:
    UniqueKey() = default;
    UniqueKey(const UniqueKey&) = delete;
    UniqueKey& operator=(const UniqueKey&) = delete;
    ~UniqueKey() {
        if (key_) RegCloseKey(key_);
    }
    HKEY get() const { return key_; }
    HKEY* put() { return &key_; }

  private:
    HKEY key_ = nullptr;
};

}  // namespace

std::optional<std::string> ReadRegistryValue(RegistryRoot root, std::string_view key, std::string_view name) {
    auto sub = SubKey(key);
    if (sub.empty()) return std::nullopt;
    UniqueKey opened;
    if (RegOpenKeyExW(RootKey(root), sub.c_str(), 0, KEY_QUERY_VALUE | kView, opened.put()) != ERROR_SUCCESS)
        return std::nullopt;
    auto wname = win32::Widen(name);
    // The value may grow between the size query and the read; ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (RegGetValueW(opened.get(), nullptr, wname.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        LONG rc = RegGetValueW(opened.get(), nullptr, wname.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &got);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return std::nullopt;
        // RegGetValue counts the terminating null it guarantees.
        value.resize(got / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0') value.pop_back();
        return win32::Narrow(value);
    }
    return std::nullopt;
}

bool WriteRegistryValue(RegistryRoot root, std::string_view key, std::string_view name, std::string_view text) {
    auto sub = SubKey(key);
    if (sub.empty()) return false;
    UniqueKey opened;
    if (RegCreateKeyExW(RootKey(root), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | kView, nullptr,
                        opened.put(), nullptr) != ERROR_SUCCESS)
        return false;
    auto wname = win32::Widen(name);
    auto wtext = win32::Widen(text);
    const auto bytes = static_cast<DWORD>((wtext.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(opened.get(), wname.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wtext.c_str()),
                          bytes) == ERROR_SUCCESS;
}

}  // namespace orlo::platform
