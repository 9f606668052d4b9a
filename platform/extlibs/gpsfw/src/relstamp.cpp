// The release stamp library: it carries the firmware release in its
// version resource and exports nothing else.
extern "C" __attribute__((visibility("default"))) unsigned int RelstampRevision() { return 1; }
