// The ANM service hooks (filled in by their owners at start-up).
#include "scene/anm_services.h"

AnmServices& Anm_Services() {
  static AnmServices services;
  return services;
}
