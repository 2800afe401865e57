/*
 * Supplies an App_Main that ignores its arguments and returns 0.
 */
#include "core/app_main.h"

int App_Main(int, char**) { return 0; }
