// The tests' entry point: GoogleTest, with the headless host in use from the start.
#include <gtest/gtest.h>

#include "display/host.h"
#include "hosts/headless/headless_host.h"

int main(int argc, char** argv) {
    UseHost(HeadlessHost);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
