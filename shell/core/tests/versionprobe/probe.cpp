// Stand-ins for the programs whose versions the shell reads.
extern "C" int shell_version_probe() { return 1; }
