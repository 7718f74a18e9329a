#include <windows.h>

#include "platform/shared_library.h"

namespace trelvideo {

SharedLibrary::SharedLibrary(const char* file_name) : handle_(LoadLibraryA(file_name)) {}

SharedLibrary::~SharedLibrary() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

SharedLibrary::Symbol SharedLibrary::find_symbol(const char* name) const {
    return handle_ ? reinterpret_cast<Symbol>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

}  // namespace trelvideo
