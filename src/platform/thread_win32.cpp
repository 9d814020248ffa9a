#include "platform/thread.h"

#include "platform/per_system.h"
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

namespace detail {

void name_current_thread(const std::string& fitted) {
    // A name the system refuses only leaves the thread unnamed.
    if (auto set = kernel_function<SetDescription>("SetThreadDescription"))
        (void)set(GetCurrentThread(), wide_from_utf8(fitted).c_str());
}

}  // namespace detail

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
