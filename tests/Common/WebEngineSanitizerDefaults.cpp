// What AddressSanitizer and LeakSanitizer are not to report in a program that runs the web
// engine: the engine's own faults, not ours. Compiled into each such program (the web suites
// and the interface tour) rather than into a library: nothing calls these but the sanitizers'
// runtime, so the linker would leave them in the library's archive. ASAN_OPTIONS and
// LSAN_OPTIONS from the environment still override them.

// Chromium inside the web engine frees some objects through a base class of another size, which
// AddressSanitizer reports as a mismatch.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// The engine and the font configuration it loads keep some of their own allocations until the
// process ends.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
