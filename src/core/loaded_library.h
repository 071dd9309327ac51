// A shared library that the program opens itself on first use instead of naming it as one it
// needs, so that the dynamic loader neither maps it at exec nor searches it for every symbol
// bound then.  Opened by its soname alone, as the dynamic loader finds a library that an
// executable names: the same search (the executable's run path, LD_LIBRARY_PATH unless the
// program runs set-user-ID, the loader's cache, the system's library folders), so nothing in
// the program folder, the working folder or the environment can put another library in its
// place that could not have done so before.
#pragma once

#include <dlfcn.h>

#include <memory>
#include <string>

namespace core {

// Raises Error(describe(file, why)) when the library cannot be opened or lacks a function;
// closed again then.  Once every function is taken, keep() leaves it loaded for the rest of
// the run, as a library the executable named would be.
template <typename Error>
class LoadedLibrary {
  public:
    using Describe = std::string (*)(const char* file, const std::string& why);

    LoadedLibrary(const char* file, Describe describe)
        : file_(file), describe_(describe), handle_(::dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) {
            const char* const why = ::dlerror();
            throw Error(describe_(file_, why != nullptr ? why : "理由は不明"));
        }
    }

    template <typename Function>
    Function get(const char* name) const {
        void* const found = ::dlsym(handle_.get(), name);
        if (found == nullptr) {
            throw Error(describe_(file_, "関数 " + std::string(name) + " がありません"));
        }
        return reinterpret_cast<Function>(found);
    }

    void keep() { (void)handle_.release(); }

  private:
    struct Close {
        void operator()(void* handle) const { ::dlclose(handle); }
    };

    const char* file_;
    Describe describe_;
    std::unique_ptr<void, Close> handle_;
};

}  // namespace core
