#include <dlfcn.h>

#include "platform/shared_library.h"

namespace trelvideo {

SharedLibrary::SharedLibrary(const char* file_name) : handle_(dlopen(file_name, RTLD_NOW | RTLD_LOCAL)) {}

SharedLibrary::~SharedLibrary() {
    if (handle_) dlclose(handle_);
}

SharedLibrary::Symbol SharedLibrary::find_symbol(const char* name) const {
    return handle_ ? reinterpret_cast<Symbol>(dlsym(handle_, name)) : nullptr;
}

}  // namespace trelvideo
