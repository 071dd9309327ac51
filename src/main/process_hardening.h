// Keeps the program's memory, which holds passwords in the clear, to the program itself.
// Plain C++, Linux.
#pragma once

// Makes the process write no core dump when it crashes and refuses other processes of the
// same user that would attach to it as a debugger (ptrace) or read its memory through
// /proc.  Call it first, before any secret is in memory.  A step the system refuses leaves
// the process as it was: the program runs on, as it would on a system without the feature.
void keepMemoryPrivate();
