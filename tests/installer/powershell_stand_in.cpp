// Stands in for PowerShell, which Wine has only as a stub that runs
// nothing: records its arguments and the two variables it was given, then
// does what the removal's command asks of PowerShell (wait for the helper
// process to end, then delete the helper's file).

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring variable(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
    return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring log = variable(L"OSTREL_TEST_POWERSHELL_LOG");
    const std::wstring pid = variable(L"OSTREL_SETUP_PID");
    const std::wstring helper = variable(L"OSTREL_SETUP_HELPER");
    {
        std::ofstream out(log.c_str(), std::ios::binary | std::ios::app);
        for (int i = 1; i < argc; ++i) out << "arg " << utf8(argv[i]) << '\n';
        out << "OSTREL_SETUP_PID " << utf8(pid.c_str()) << '\n';
        out << "OSTREL_SETUP_HELPER " << utf8(helper.c_str()) << '\n';
    }
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::wcstoul(pid.c_str(), nullptr, 10)))) {
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
    // The helper's image may stay mapped a moment after its process ended.
    for (int attempt = 0; attempt < 200 && !DeleteFileW(helper.c_str()); ++attempt) Sleep(25);
    std::ofstream(log.c_str(), std::ios::binary | std::ios::app) << "done\n";
    return 0;
}
