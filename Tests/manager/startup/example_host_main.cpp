// The example host's program, built into the test binary under another name so that a test
// can run it in-process on the simulated USB bus and device framework.
#define main qx_example_host_main
#include "example_host.cpp"
#undef main
