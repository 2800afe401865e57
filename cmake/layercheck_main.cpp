// Entry point of the layercheck_* programs: they exist only to be linked (a
// layer's objects whole against the layers below it) and are never run.
int main() { return 0; }
