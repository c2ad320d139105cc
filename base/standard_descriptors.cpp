// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed.
#include "base/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

void OccupyStandardDescriptors() {
#ifdef _WIN32
    // The C runtime's descriptors there stand for the process's handles; one
    // that is missing is not handed to the next file opened.
#else
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number is taken, and that is this one: the ones
        // below it are open by now.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            // Not even /dev/null: carrying on would write into the wrong file.
            _exit(125);
        }
    }
#endif
}
