// The ANM service table; every hook starts empty (see anm_services.h).
#include "scene/anm_services.h"

namespace {
constinit AnmServices g_Services;
}  // namespace

AnmServices& Anm_Services() { return g_Services; }
void Anm_ResetServices() { g_Services = AnmServices{}; }
