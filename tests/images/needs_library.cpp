// A library whose dependency cannot be found, so loading it fails for a missing library.
extern "C" int needed_library_value();

extern "C" int needs_library_value() { return needed_library_value(); }
