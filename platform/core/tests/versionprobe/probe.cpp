// A library that carries nothing but a version resource, for the tests.
extern "C" int core_version_probe() { return 1; }
