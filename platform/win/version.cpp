// Version of the platform layer, reported by the programs' --version.
extern "C" const char* vgplatform_version() { return "1.0"; }
