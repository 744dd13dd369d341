// A shared library without the plug-in export, to show that the program
// refuses it with a clear message instead of crashing.
extern "C" int panelhost_test_not_a_plugin() { return 42; }
