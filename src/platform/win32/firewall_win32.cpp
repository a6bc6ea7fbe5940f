/*
 * Registers a program with the Windows Firewall's legacy COM interface and counts the entries in
 * the current profile's authorized-applications list whose image path names a program. Each public
 * function opens its own COM apartment, creates the manager through its ProgID and walks policy to
 * profile to list. It returns quietly, or -1 for the count, when any step fails. RAII helpers free
 * BSTRs and clear VARIANTs on every exit path.
 */
#include <windows.h>
#include <netfw.h>
#include <oleauto.h>

#include <memory>

#include "platform/firewall.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace orlo::platform {
namespace {

using win32::ComApartment;
using win32::ComPtr;

struct BstrFree {
    void operator()(BSTR s) const { SysFreeString(s); }
};
using UniqueBstr = std::unique_ptr<OLECHAR, BstrFree>;

// Clears the variant at scope end, so each enumerated item releases its dispatch pointer whether
// the loop continues or breaks.
struct VariantClearer {
    VARIANT* v;
    ~VariantClearer() { VariantClear(v); }
};

// Returns an empty pointer when the ProgID is unknown or creation fails; in-process and
// local-server classes are both accepted.
template <class T>
ComPtr<T> Create(const wchar_t* prog_id) {
    ComPtr<T> object;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(prog_id, &clsid))) return object;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, __uuidof(T),
                                reinterpret_cast<void**>(object.put()))))
        object.reset();
    return object;
}

// LocalPolicy -> CurrentProfile -> AuthorizedApplications; empty on any failure.
ComPtr<INetFwAuthorizedApplications> AuthorizedApplications(INetFwMgr* manager) {
    ComPtr<INetFwAuthorizedApplications> apps;
    ComPtr<INetFwPolicy> policy;
    ComPtr<INetFwProfile> profile;
    if (FAILED(manager->get_LocalPolicy(policy.put())) || !policy) return apps;
    if (FAILED(policy->get_CurrentProfile(profile.put())) || !profile) return apps;
    if (FAILED(profile->get_AuthorizedApplications(apps.put()))) apps.reset();
    return apps;
}

// SysAllocString returns null when allocation fails, which callers check before use.
UniqueBstr Bstr(const std::wstring& text) { return UniqueBstr(SysAllocString(text.c_str())); }

}  // namespace

void AddFirewallApplication(std::string_view name, const std::filesystem::path& program) {
    ComApartment com;
    if (!com.usable()) return;
    auto manager = Create<INetFwMgr>(L"HNetCfg.FwMgr");
    auto app = Create<INetFwAuthorizedApplication>(L"HNetCfg.FwAuthorizedApplication");
    if (!manager || !app) return;

    auto path = Bstr(program.wstring());
    auto wide_name = Bstr(win32::Widen(name));
    if (!path || !wide_name) return;
    // All five properties must be set; the first failure abandons the addition before the list is
    // touched.
    if (FAILED(app->put_ProcessImageFileName(path.get())) || FAILED(app->put_Name(wide_name.get())) ||
        FAILED(app->put_Scope(NET_FW_SCOPE_ALL)) || FAILED(app->put_IpVersion(NET_FW_IP_VERSION_ANY)) ||
        FAILED(app->put_Enabled(VARIANT_TRUE)))
        return;

    auto apps = AuthorizedApplications(manager.get());
    if (!apps) return;
    // Removing a path that is not listed is no reason to skip the addition.
    apps->Remove(path.get());
    apps->Add(app.get());
}

// Returns -1 when the list cannot be read, otherwise the number of matching entries, which may be
// 0.
int FirewallApplicationCount(const std::filesystem::path& program) {
    ComApartment com;
    if (!com.usable()) return -1;
    auto manager = Create<INetFwMgr>(L"HNetCfg.FwMgr");
    if (!manager) return -1;
    auto apps = AuthorizedApplications(manager.get());
    if (!apps) return -1;

    ComPtr<IUnknown> unknown;
    ComPtr<IEnumVARIANT> items;
    if (FAILED(apps->get__NewEnum(unknown.put())) || !unknown) return -1;
    if (FAILED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(items.put())))) return -1;

    const std::wstring wanted = program.wstring();
    int count = 0;
    for (;;) {
        VARIANT item;
        VariantInit(&item);
        VariantClearer clear{&item};
        ULONG fetched = 0;
        // Next returns S_FALSE at the end of the list; anything but exactly one fetched item ends
        // the count.
        if (items->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
        // Items that are not application objects are skipped, not counted.
        if (item.vt != VT_DISPATCH || !item.pdispVal) continue;
        ComPtr<INetFwAuthorizedApplication> app;
        if (FAILED(item.pdispVal->QueryInterface(__uuidof(INetFwAuthorizedApplication),
                                                 reinterpret_cast<void**>(app.put()))))
            continue;
        BSTR raw = nullptr;
        if (FAILED(app->get_ProcessImageFileName(&raw))) continue;
        // Owns the returned string so it is freed on every path, including a null image.
        UniqueBstr image(raw);
        // File names on Windows do not differ by letter case.
        if (image && _wcsicmp(image.get(), wanted.c_str()) == 0) ++count;
    }
    return count;
}

}  // namespace orlo::platform
