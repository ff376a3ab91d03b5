// Linked into every target: fontconfig keeps blocks from parsing its own
// configuration the first time a face is chosen by name (any target that
// reaches text may do so), and those are not the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
