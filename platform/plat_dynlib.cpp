// Shared libraries on dlopen.
#include "platform/plat_dynlib.h"

#include <dlfcn.h>

#include <new>

// Wraps a dlopen handle in a heap object that symbol lookups go through until closing releases
// both, after which looked-up pointers must not be used.
struct PlatLibrary {
  void* handle;
};

PlatLibrary* PlatLib_Open(const std::string& realPath, std::string* error) {
  // A path without a slash would make dlopen search the library path.
  if (realPath.empty() || realPath.find('/') == std::string::npos) {
    if (error) *error = "not a path";
    return nullptr;
  }
  // Clears any older error, so the text read below belongs to this dlopen.
  dlerror();
  void* h = dlopen(realPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    if (error) *error = why ? why : "cannot be loaded";
    return nullptr;
  }
  auto* lib = new (std::nothrow) PlatLibrary{h};
  // Without a wrapper the caller could never close the handle.
  if (!lib) dlclose(h);
  return lib;
}

void* PlatLib_Symbol(PlatLibrary* library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library->handle, name);
}

void PlatLib_Close(PlatLibrary* library) {
  if (!library) return;
  dlclose(library->handle);
  delete library;
}
