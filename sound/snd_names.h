#pragma once
// Names of sounds as scripts and data give them.
#include <cstddef>
#include <cstring>

// A sound name is used inside a sound folder: it must be given, at most max
// bytes long, and neither absolute, nor with a drive, nor with a ".." step.
inline bool Snd_NameIsSafe(const char* name, size_t max) {
  if (!name || !*name) return false;
  const size_t n = std::strlen(name);
  if (n > max) return false;
  if (name[0] == '\\' || name[0] == '/' || std::strchr(name, ':')) return false;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (name[i] != '.' || name[i + 1] != '.') continue;
    const bool startsStep = i == 0 || name[i - 1] == '\\' || name[i - 1] == '/';
    const bool endsStep = i + 2 == n || name[i + 2] == '\\' || name[i + 2] == '/';
    if (startsStep && endsStep) return false;
  }
  return true;
}
