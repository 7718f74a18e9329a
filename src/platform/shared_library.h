#pragma once

namespace trelvideo {

// A library that the system's loader keeps loaded for the lifetime of this object.
class SharedLibrary {
public:
    // A library that cannot be loaded is no error: it has no functions.
    explicit SharedLibrary(const char* file_name);
    ~SharedLibrary();

    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The exported function `name`, or null.
    template <class Function>
    Function* find(const char* name) const {
        return reinterpret_cast<Function*>(find_symbol(name));
    }

private:
    using Symbol = void (*)();
    Symbol find_symbol(const char* name) const;

    void* handle_;
};

}  // namespace trelvideo
