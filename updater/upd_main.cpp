/*
 * Returns exit code 0 at once, ignoring its arguments.
 */
#include "updater/upd_main.h"

int Upd_Main(int, char**) { return 0; }
