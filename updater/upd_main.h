#pragma once
// Program entry of the updater. Returns the process exit code.
int Upd_Main(int argc, char** argv);
