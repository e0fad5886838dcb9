// A library that another test library needs; the tests never ship it beside that one.
extern "C" int needed_library_value() { return 6; }
