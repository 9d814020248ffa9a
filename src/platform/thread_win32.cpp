#include "platform/thread.h"

#include <system_error>
#include <thread>

#include "platform/fs.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// Thread descriptions came with Windows 10 1607; mingw-w64's headers do
// not declare them, and an older system lacks them: looked up at run time.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <class Function>
Function kernel_function(const char* name) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

}  // namespace

core::Result<void> start_named_thread(std::string_view name, std::function<void()> body) {
    try {
        std::thread thread([fitted = fit_thread_name(name), body = std::move(body)]() mutable {
            // A name the system refuses only leaves the thread unnamed.
            if (auto set = kernel_function<SetDescription>("SetThreadDescription"))
                (void)set(GetCurrentThread(), wide_from_utf8(fitted).c_str());
            body();
        });
        thread.detach();
    } catch (const std::system_error& error) {
        return system_error("Could not start the " + std::string(name) + " thread", error.code().value());
    }
    return core::success();
}

std::string current_thread_name() {
    auto get = kernel_function<GetDescription>("GetThreadDescription");
    if (get == nullptr) return {};
    wchar_t* description = nullptr;
    if (FAILED(get(GetCurrentThread(), &description)) || description == nullptr) return {};
    std::string name = utf8_from_wide(description);
    LocalFree(description);
    return name;
}

}  // namespace platform
