#pragma once
// Program entry of the game: single instance, folders, configuration, script
// data, main window and main loop. Returns the process exit code.
int App_Main(int argc, char** argv);
