#pragma once
// Shared libraries loaded at run time (the effect plug-ins). Paths are real
// paths the caller has already confined; nothing here searches a library path.
#include <string>

struct PlatLibrary;  // opaque

// Loads the library at the real path with every symbol bound at once; null
// when it cannot be loaded, with the system's reason in *error.
PlatLibrary* PlatLib_Open(const std::string& realPath, std::string* error);
// The exported symbol, or null.
void* PlatLib_Symbol(PlatLibrary* library, const char* name);
void PlatLib_Close(PlatLibrary* library);
