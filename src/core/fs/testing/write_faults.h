// Test seam of the saving code: makes its writes fail, or its process die, on purpose.  Only tests
// include this header (through tests/support/fault_support.h); the program never calls it.
#pragma once

#include <functional>

namespace fs::testing {

// The n-th write(2) of a save (counting from 1) and the count - 1 writes after it fail with
// the given errno.  nthWrite 0 turns it off.
void injectWriteFailure(int nthWrite, int error, int count = 1);

// The process kills itself (SIGKILL) right after the n-th write(2) of a save (counting from
// 1, as above) has written: a save killed at that moment, for a test's child process.
// nthWrite 0 turns it off.  Either call ends what the other set.
void injectKillAfterWrite(int nthWrite);

// Calls observer with the descriptor of each write(2) of a save, just before it writes: what
// the file being written is at that moment (its permission bits, say).  An empty observer
// turns it off.
void observeWrites(std::function<void(int fd)> observer);

}  // namespace fs::testing
