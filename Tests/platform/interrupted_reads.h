// Stands in front of the C library's read() for the whole test binary, so that a test can
// make reads fail as a signal that arrives during them makes them fail. Every other read goes
// through to the real one.
#pragma once

namespace qxtest {

// The next `count` calls of read() on the calling thread fail with EINTR without reading.
void InterruptNextReads(int count);

// Calls of read() interrupted on the calling thread since the last InterruptNextReads.
int InterruptedReads();

}  // namespace qxtest
