// The movie library's loader (see plat_movie.h).
#include "platform/plat_movie.h"

#include <dlfcn.h>

#include <string>

#include "platform/plat_fs.h"

namespace {

// Both globals change together: while no library is loaded the handle is null and the table holds
// its default values.
void* g_Library = nullptr;
PlatMovieApi g_Api;

// Stores the address of one symbol in a pointer of the matching type, and reports whether it was
// found.
template <typename Fn>
bool Look(void* lib, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(dlsym(lib, name));
  return *out != nullptr;
}

}  // namespace

bool Plat_LoadMovieLibrary(const char* path) {
  // The old library goes first, so after a failed load none is available, not even the earlier
  // one.
  Plat_FreeMovieLibrary();
  const std::string file = path && *path ? std::string(path) : PlatFs_ExecutableFolder() + kPlatMovieLibraryName;
  // A name with no folder would be searched along the system's library path;
  // only the library given (or the one beside the program) is ever loaded.
  if (file.find('/') == std::string::npos) return false;
  // RTLD_NOW resolves all function references at once, so an unresolved one fails here and not
  // during playback.
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  static const char* const kNames[VSMOV_ENTRY_COUNT] = VSMOV_ENTRY_NAMES;
  // Filled in a local table, so an incomplete set of functions does not reach g_Api.
  PlatMovieApi api;
  const bool all = Look(lib, kNames[0], &api.create) && Look(lib, kNames[1], &api.createFromReader) &&
                   Look(lib, kNames[2], &api.currentTexture) && Look(lib, kNames[3], &api.restore) &&
                   Look(lib, kNames[4], &api.preRestore) && Look(lib, kNames[5], &api.destroy) &&
                   Look(lib, kNames[6], &api.play) && Look(lib, kNames[7], &api.stop) &&
                   Look(lib, kNames[8], &api.pause) && Look(lib, kNames[9], &api.getPosition) &&
                   Look(lib, kNames[10], &api.setPosition) && Look(lib, kNames[11], &api.setSpeed) &&
                   Look(lib, kNames[12], &api.setVolume) && Look(lib, kNames[13], &api.isPlaying);
  if (!all) {
    dlclose(lib);
    return false;
  }
  g_Library = lib;
  g_Api = api;
  return true;
}

void Plat_FreeMovieLibrary() {
  // Cleared along with the library, since its pointers lead into code that dlclose may unmap.
  // Copies kept by callers must not be used afterwards.
  g_Api = PlatMovieApi{};
  if (g_Library) dlclose(g_Library);
  g_Library = nullptr;
}

const PlatMovieApi& Plat_MovieApi() { return g_Api; }
