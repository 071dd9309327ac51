#include "main/process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void keepMemoryPrivate() {
    // Not dumpable: no core dump, and only a privileged process may trace this one or open
    // its memory, environment and descriptors under /proc.  A core size limit of zero, hard
    // as well, covers systems that dump even such processes (fs.suid_dumpable = 2).
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}
