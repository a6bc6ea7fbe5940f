/*
 * Windows implementations of the platform's process, drive, mutex, time, resource and dialog
 * calls. Both process starters go through CreateProcessIn, which closes the thread handle at once
 * and returns the process handle as a 64-bit number. ProcessExitCode reads that number and
 * CloseProcessHandle releases it, so each successful StartProcess needs one CloseProcessHandle.
 * Names and paths arrive as UTF-8 and are widened.
 */
#include <windows.h>
#include <shlobj.h>

// windows.h maps this name to SetCurrentDirectoryW; ours must keep its own name.
#undef SetCurrentDirectory

#include "platform/files.h"
#include "platform/backend.h"
#include "platform/system.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace orlo::platform {
namespace {

std::wstring SystemDirectory() {
    wchar_t buffer[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryW(buffer, MAX_PATH + 1);
    // Zero means the call failed; a result above MAX_PATH is the size that was needed, and then
    // nothing was written.
    if (n == 0 || n > MAX_PATH) return {};
    return std::wstring(buffer, n);
}

bool IsBatchFile(const std::filesystem::path& program) {
    auto ext = program.extension().wstring();
    for (auto& c : ext) c = static_cast<wchar_t>(towlower(c));
    return ext == L".bat" || ext == L".cmd";
}

// The one place a process is created. The thread handle is not wanted by any caller.
StartedProcess CreateProcessIn(const std::wstring& application,
                               std::wstring command,
                               bool inherit_handles,
                               DWORD flags,
                               STARTUPINFOW& si,
                               const std::filesystem::path& working_dir) {
    PROCESS_INFORMATION pi = {};
    const std::wstring dir = working_dir.wstring();
    // The command is taken by value because CreateProcessW may write into the command-line buffer.
    // An empty application or directory is passed as null, so Windows parses the command and uses
    // the current directory.
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), command.data(), nullptr, nullptr,
                        inherit_handles ? TRUE : FALSE, flags, nullptr, dir.empty() ? nullptr : dir.c_str(), &si, &pi))
        return {false, static_cast<std::uint32_t>(GetLastError()), 0};
    win32::UniqueHandle thread(pi.hThread);
    return {true, 0, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pi.hProcess))};
}

}  // namespace

// Milliseconds since boot; the count wraps to zero after about 49.7 days.
std::uint32_t TickCount() { return GetTickCount(); }

std::string LocalDateTimeText() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    // Year-month-day hour:minute:second, zero padded, hour 0 to 23; 19 characters plus the
    // terminator fit in 32 bytes.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

bool NamedMutexExists(std::string_view name) {
    // True only when a mutex of that name can be opened; the handle is closed again on return.
    win32::UniqueHandle h(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, win32::Widen(name).c_str()));
    return static_cast<bool>(h);
}

void CreateNamedMutex(std::string_view name) {
    // Kept open until the process ends; the system releases the name then.
    static std::mutex mutex;
    // The lock serializes pushes from several threads; a failed create leaves the vector
    // untouched.
    static std::vector<win32::UniqueHandle> held;
    win32::UniqueHandle h(CreateMutexW(nullptr, FALSE, win32::Widen(name).c_str()));
    if (!h) return;
    std::lock_guard lock(mutex);
    held.push_back(std::move(h));
}

std::string SystemDrive() {
    auto dir = SystemDirectory();
    if (dir.empty()) return {};
    // Drive letter of the system directory plus a colon: a system directory on drive D gives "D:".
    return win32::Narrow(std::wstring(1, dir[0]) + L":");
}

bool IsFixedDrive(std::string_view root) {
    auto wide = win32::Widen(root);
    for (auto& c : wide)
        if (c == L'/') c = L'\\';
    // GetDriveTypeW wants a root with a trailing backslash: "E:/" becomes "E:\" and "E:" becomes
    // "E:\".
    if (!wide.empty() && wide.back() != L'\\') wide += L'\\';
    return GetDriveTypeW(wide.c_str()) == DRIVE_FIXED;
}

std::optional<std::filesystem::path> NewTempFile(std::string_view prefix) {
    auto dir = TempDirectory().wstring();
    wchar_t name[MAX_PATH + 1] = {};
    // A unique value of 0 makes GetTempFileNameW create the empty file itself, so the returned
    // path already exists; only the prefix's first three characters are used.
    if (GetTempFileNameW(dir.c_str(), win32::Widen(prefix).c_str(), 0, name) == 0) return std::nullopt;
    return std::filesystem::path(std::wstring(name));
}

bool StartHiddenIdle(const std::filesystem::path& program, const std::filesystem::path& working_dir) {
    std::wstring application;
    std::wstring command;
    if (IsBatchFile(program)) {
        // The interpreter strips the outer pair of quotes, so the path keeps its own even when
        // it holds blanks or parentheses.
        auto system = SystemDirectory();
        if (!system.empty()) application = system + L"\\cmd.exe";
        command = L"cmd.exe /c \"\"" + program.wstring() + L"\"\"";
    } else {
        application = program.wstring();
        command = L"\"" + program.wstring() + L"\"";
    }
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // SW_HIDE takes effect only with STARTF_USESHOWWINDOW. CREATE_NO_WINDOW keeps a console
    // program from getting a console, and the child gets the idle priority class.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    auto started = CreateProcessIn(application, std::move(command), false, IDLE_PRIORITY_CLASS | CREATE_NO_WINDOW, si,
                                   working_dir);
    if (!started.ok) return false;
    // The caller gets no handle, so it is released here; the process keeps running.
    CloseProcessHandle(started.process);
    return true;
}

StartedProcess StartProcess(const std::filesystem::path& executable,
                            std::string_view argument,
                            const std::filesystem::path& working_dir) {
    // The application name is given as well and the path is quoted, so a blank in the path can
    // never make Windows try a shorter path as the program; the argument follows unchanged.
    const std::wstring application = executable.wstring();
    std::wstring command = L"\"" + application + L"\" " + win32::Widen(argument);
    STARTUPINFOW si = {};
    GetStartupInfoW(&si);
    si.cb = sizeof si;
    // Reserved fields must be empty when passed on; lpReserved2 would hand our own C runtime's
    // inherited descriptors to the child.
    si.lpReserved = nullptr;
    si.cbReserved2 = 0;
    si.lpReserved2 = nullptr;
    si.wShowWindow = SW_SHOW;
    // Replaces any inherited flags, so dwFillAttribute is among the fields Windows reads from si.
    si.dwFlags = STARTF_USEFILLATTRIBUTE;
    si.dwFillAttribute = 0x18;
    return CreateProcessIn(application, std::move(command), true, 0, si, working_dir);
}

void NotifyAssociationsChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

bool Is64BitWindows() {
    // The SysWOW64 directory exists only on 64-bit Windows. Failing that, IsWow64Process is looked
    // up at run time, so a kernel32 without it gives false.
    const DWORD attributes = GetFileAttributesW(L"C:\\Windows\\SysWOW64");
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto is_wow64 =
        kernel ? reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")))
               : nullptr;
    BOOL wow64 = FALSE;
    return is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64;
}

std::optional<Bytes> ExecutableResource(std::string_view name) {
    auto wide = win32::Widen(name);
    HRSRC info = FindResourceW(nullptr, wide.c_str(), RT_RCDATA);
    if (!info) return std::nullopt;
    HGLOBAL loaded = LoadResource(nullptr, info);
    if (!loaded) return std::nullopt;
    auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
    DWORD size = SizeofResource(nullptr, info);
    if (!data && size > 0) return std::nullopt;
    return Bytes(data, data + size);
}

std::filesystem::path CurrentDirectory() {
    // Without a buffer the call returns the length including the terminator: 8 for C:\Game. The
    // second call returns 7, without it. A result of n or more means the directory grew in
    // between.
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring buffer(n, L'\0');
    DWORD m = GetCurrentDirectoryW(n, buffer.data());
    if (m == 0 || m >= n) return {};
    buffer.resize(m);
    return std::filesystem::path(buffer);
}

bool SetCurrentDirectory(const std::filesystem::path& dir) { return SetCurrentDirectoryW(dir.c_str()) != 0; }

void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) {
    backend::RecordMessageBox(text, caption, icon);
    UINT type = MB_OK;
    switch (icon) {
        case MessageIcon::Error:
            type |= MB_ICONERROR;
            break;
        case MessageIcon::Warning:
            type |= MB_ICONWARNING;
            break;
        case MessageIcon::Information:
            type |= MB_ICONINFORMATION;
            break;
        case MessageIcon::None:
            break;
    }
    MessageBoxW(GetActiveWindow(), win32::Widen(text).c_str(), win32::Widen(caption).c_str(), type);
}

std::optional<std::uint32_t> ProcessExitCode(std::uint64_t process) {
    DWORD code = 0;
    // While the process runs, the code read is STILL_ACTIVE; nullopt comes only when the handle
    // cannot be queried.
    if (!GetExitCodeProcess(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(process)), &code)) return std::nullopt;
    return code;
}

void CloseProcessHandle(std::uint64_t process) {
    // Not through UniqueHandle: the handle may be stale and closing it is allowed to fail.
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(process)));
}

}  // namespace orlo::platform
