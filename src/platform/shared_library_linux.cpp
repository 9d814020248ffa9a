/*
 * Loads shared libraries and looks up their symbols through the dl functions.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <string>

namespace platform {

core::Result<SharedLibrary> open_shared_library(const char* file_name) {
    void* handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read at once, since a later dl call can replace the text; it may also be null.
        const char* cause = dlerror();
        return core::Error{cause != nullptr ? std::string(cause) : std::string(file_name) + " could not be loaded"};
    }
    return SharedLibrary{handle};
}

void* find_symbol(const SharedLibrary& library, const char* name) { return dlsym(library.handle, name); }

}  // namespace platform
