// The game program: everything lives in the engine library.
#include "core/app/app_main.h"

int main(int argc, char** argv) { return App_Main(argc, argv); }
