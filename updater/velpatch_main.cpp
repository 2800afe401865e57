// The updater program: everything lives in the updater library.
#include "updater/upd_main.h"

int main(int argc, char** argv) { return Upd_Main(argc, argv); }
