// scene_fixture.h - a test fixture with the demo started on the headless host:
// every table at its value at start, then Setup run, and the frame released
// and the tables put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "display/frame_buffer.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "scene/scene_tables.h"

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSceneTables();
        HeadlessReset();
        ASSERT_TRUE(::Setup()) << SetupFailure();
    }
    void TearDown() override {
        ReleaseFrame();
        ResetSceneTables();
    }
};
