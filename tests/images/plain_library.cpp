// A library that is loadable as an add-on but exports none of the fixture's symbols.
extern "C" int plain_library_value() { return 5; }
