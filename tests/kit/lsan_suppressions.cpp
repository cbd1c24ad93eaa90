// Fontconfig keeps its configuration (with the application fonts) until the
// process ends and never frees it; LeakSanitizer would report that on every
// sanitizer run of the widget tests. Only the library's own allocations are
// excused.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
