// The entry of every demo executable; which host it shows on is decided by the
// host library it is linked with.
#include "driver/demo.h"

int main() {
    return DemoMain();
}
