/*
 * Windows shell services: reading the registered HTTP open command, opening a file or URL through
 * ShellExecute, and saving a shortcut through the COM shell link object. UTF-8 arguments are
 * widened before each wide call, and text results are narrowed back. Failure shows in the return
 * value, not as an exception.
 */
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/shell.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace orlo::platform {

std::string DefaultBrowserCommand() {
    wchar_t value[2048] = {};
    // The size leaves the last wchar_t of the zeroed buffer out, so the text always keeps a
    // terminator for Narrow.
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, L"HTTP\\shell\\open\\command", nullptr,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return win32::Narrow(value);
}

int ShellOpen(const std::string& file, const std::string& parameters, bool verb_open) {
    const std::wstring wfile = win32::Widen(file);
    const std::wstring wparams = win32::Widen(parameters);
    auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, verb_open ? L"open" : nullptr, wfile.c_str(),
                                                wparams.empty() ? nullptr : wparams.c_str(), nullptr, SW_SHOWNORMAL));
    // ShellExecute returns a value above 32 on success, which becomes 0; any lower value is passed
    // back as its error code.
    return result > 32 ? 0 : static_cast<int>(result);
}

namespace {

// Paths built from UTF-8 may hold forward slashes; a link should show the system's form.
std::wstring Backslashed(const std::filesystem::path& p) { return std::filesystem::path(p).make_preferred().wstring(); }

}  // namespace

bool CreateShellLink(const std::filesystem::path& link_path,
                     const std::filesystem::path& target,
                     const std::filesystem::path& working_dir,
                     std::string_view description) {
    // COM stays initialized for this thread only during the call; link and file are declared after
    // com, so they are released before it.
    win32::ComApartment com;
    win32::ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.put()))))
        return false;
    const auto wtarget = Backslashed(target);
    if (FAILED(link->SetPath(wtarget.c_str())) || FAILED(link->SetWorkingDirectory(Backslashed(working_dir).c_str())) ||
        FAILED(link->SetDescription(win32::Widen(description).c_str())) ||
        FAILED(link->SetIconLocation(wtarget.c_str(), 0)))
        return false;
    win32::ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put())))) return false;
    // FALSE: the saved file does not become the object's current file.
    return SUCCEEDED(file->Save(Backslashed(link_path).c_str(), FALSE));
}

}  // namespace orlo::platform
