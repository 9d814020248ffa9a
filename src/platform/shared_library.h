#pragma once
// A system library opened while the program runs, when it is first needed,
// instead of by the loader at start-up.

#include "core/result.h"

namespace platform {

struct SharedLibrary {
    void* handle = nullptr;
};

// Opens the library by its file name through the loader's usual search and
// binds all of its symbols at once. It is never closed, so what it hands
// out stays valid to the end of the process. The error is the loader's.
core::Result<SharedLibrary> open_shared_library(const char* file_name);

// The address of the library's symbol `name`, or null.
void* find_symbol(const SharedLibrary& library, const char* name);

}  // namespace platform
