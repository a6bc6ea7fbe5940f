/*
 * Windows file helpers: they find the temp, desktop and executable paths and read or replace whole
 * files. Replacement writes a sibling file named with the process id and tick count, flushes it,
 * then moves it over the target with MoveFileExW, deleting the temp file on any failure.
 */
#include <windows.h>
#include <shlobj.h>

#include "platform/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

#include <fstream>
#include <vector>

namespace orlo::platform {

std::filesystem::path TempDirectory() {
    wchar_t shortPath[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, shortPath);
    // 0 means failure, and a result above the buffer size is the length needed; both fall back to
    // a fixed directory.
    if (n == 0 || n > MAX_PATH) return std::filesystem::path(L"C:\\Windows\\Temp");
    std::vector<wchar_t> longPath(32768);
    // GetTempPathW can return short 8.3 names; the long form is used when it fits, otherwise the
    // short one.
    DWORD m = GetLongPathNameW(shortPath, longPath.data(), static_cast<DWORD>(longPath.size()));
    std::wstring result =
        (m > 0 && m < longPath.size()) ? std::wstring(longPath.data(), m) : std::wstring(shortPath, n);
    while (result.size() > 3 && (result.back() == L'\\' || result.back() == L'/')) result.pop_back();
    return std::filesystem::path(result);
}

std::filesystem::path DesktopDirectory() {
    wchar_t path[MAX_PATH + 1] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return std::filesystem::path(std::wstring(path));
}

std::filesystem::path ExecutablePath() {
    std::vector<wchar_t> buffer(32768);
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // On failure n is 0 and the path comes back empty.
    return std::filesystem::path(std::wstring(buffer.data(), n));
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t max_bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    char buffer[65536];
    // The loop also runs after a short final read: read fails at end of file, yet gcount holds
    // what it got. A file over max_bytes yields nullopt, not a truncated result.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        if (data.size() + static_cast<size_t>(in.gcount()) > max_bytes) return std::nullopt;
        data.append(buffer, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) return std::nullopt;
    return data;
}

bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes) {
    std::wstring temp =
        path.wstring() + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount());
    bool ok = true;
    {
        win32::UniqueHandle h(
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) return false;
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (ok && left > 0) {
            // WriteFile takes a DWORD count, so large inputs are written in chunks of at most 1
            // GiB.
            DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
            DWORD written = 0;
            ok = WriteFile(h.get(), p, chunk, &written, nullptr) && written == chunk;
            p += written;
            left -= written;
        }
        ok = ok && FlushFileBuffers(h.get());
    }
    // The handle was closed at the end of the block above, since a file opened with no sharing
    // cannot be moved while open.
    if (ok) ok = MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // On any failure the temp file is removed and the target is not replaced.
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

}  // namespace orlo::platform
