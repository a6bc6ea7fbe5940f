// The shell's folder browser and the debugger's output.
#include <windows.h>
#include <shlobj.h>

#include <memory>

#include "platform/dialogs.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace orlo::platform {
namespace {

struct ItemListFree {
    void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};

}  // namespace

std::optional<std::filesystem::path> BrowseForFolder(std::string_view title) {
    // The new-style browser hosts shell views and needs a single-threaded apartment.
    win32::ComApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring wtitle = win32::Widen(title);
    BROWSEINFOW info = {};
    // The modal dialog that asks is the active window; the browser then stays above it.
    info.hwndOwner = GetActiveWindow();
    info.lpszTitle = wtitle.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    std::unique_ptr<ITEMIDLIST, ItemListFree> chosen(SHBrowseForFolderW(&info));
    if (!chosen) return std::nullopt;
    // Virtual folders (the control panel, a library) have no path and count as a cancel.
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(chosen.get(), path) || path[0] == L'\0') return std::nullopt;
    return std::filesystem::path(path);
}

void DebugOutput(std::string_view line) {
    const std::wstring wide = win32::Widen(line);
    OutputDebugStringW(wide.c_str());
}

}  // namespace orlo::platform
