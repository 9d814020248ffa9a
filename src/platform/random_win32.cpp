#include "platform/random.h"

#include <algorithm>
#include <cstdlib>

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

namespace platform {

namespace {

// The system's own generator, where the system has it (Windows 10 and
// later); looked up at run time because older systems and Wine lack it.
using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE, SIZE_T);

ProcessPrngFunction process_prng() {
    static const ProcessPrngFunction function = []() -> ProcessPrngFunction {
        HMODULE module = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return nullptr;
        return reinterpret_cast<ProcessPrngFunction>(reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")));
    }();
    return function;
}

}  // namespace

void fill_random(std::span<std::uint8_t> out) {
    if (out.empty()) return;
    if (ProcessPrngFunction prng = process_prng()) {
        // Documented never to fail.
        prng(out.data(), out.size());
        return;
    }
    while (!out.empty()) {
        const auto part = static_cast<ULONG>(std::min<std::size_t>(out.size(), 1u << 30));
        // Without random bytes no identifier or key we make would be safe.
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data(), part, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) std::abort();
        out = out.subspan(part);
    }
}

}  // namespace platform
