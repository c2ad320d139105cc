// The window host's keyboard, fed with synthetic SDL events.
#include "tests/sdl/sdl_test_support.h"

namespace {

// Checks how text, key, quit and window-close events pushed into SDL come out of HostKeyWaiting
// and HostReadKey as console characters. Each test opens mode 0x13 and then drives those two
// calls: HostKeyWaiting only looks, while HostReadKey takes one character and blocks when there is
// none. Keys without a character of their own read as 0 followed by a scan code. A close request
// reads as CloseRequestCharacter, after whatever was typed before it.
TEST_F(SdlHostTest, TheKeyTestDoesNotConsumeAndTheReadTakesOne) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    EXPECT_FALSE(HostKeyWaiting());
    PushText("a");
    PushText("b");
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 'a');
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 'b');
    EXPECT_FALSE(HostKeyWaiting());
}

TEST_F(SdlHostTest, KeysComeInTheOrderTyped) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    PushKey(SDLK_x, SDL_SCANCODE_X);  // its character comes as text
    PushText("x");
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    PushKey(SDLK_F1, SDL_SCANCODE_F1);
    PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    // Four keys make five reads, because F1 gives 0 and then its scan code 0x3B. The X key press
    // must add nothing beside its text event, or 'x' would be read twice.
    const int expected[] = {'x', 13, 0, 0x3B, 27};
    for (int ch : expected) {
        // Asserted, not just expected: a read with nothing waiting would block and hang the test.
        ASSERT_TRUE(HostKeyWaiting());
        EXPECT_EQ(HostReadKey(), ch);
    }
    EXPECT_FALSE(HostKeyWaiting());
}

TEST_F(SdlHostTest, AnExtendedKeyLeavesItsScanCodeWaiting) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    PushKey(SDLK_LEFT, SDL_SCANCODE_LEFT);
    ASSERT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 0);
    EXPECT_TRUE(HostKeyWaiting()) << "the second character stays";
    EXPECT_EQ(HostReadKey(), 0x4B);
    EXPECT_FALSE(HostKeyWaiting());
}

TEST_F(SdlHostTest, ModifiersAloneAreNotKeys) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE, SDL_KEYUP);
    PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    PushKey(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT | KMOD_LCTRL);
    PushKey(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK);
    EXPECT_FALSE(HostKeyWaiting());
    EXPECT_FALSE(HostKeyWaiting());
}

TEST_F(SdlHostTest, WhatWasTypedBeforeTheWindowOpenedIsWaiting) {
    PushText("q");
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    ASSERT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 'q');
}

TEST_F(SdlHostTest, TheReadWaitsForAKey) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    // The 50 ms delay lets the read start with nothing waiting, so it has to block until the other
    // thread pushes the text.
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PushText("k");
    });
    EXPECT_EQ(HostReadKey(), 'k');
    typist.join();
}

TEST_F(SdlHostTest, AQuitRequestIsWaitingAndReadsWithoutWaiting) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    PushText("a");
    PushQuit();
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 'a') << "what was typed first is read first";
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), CloseRequestCharacter);
    // Reading does not use up the close request: a second read gives it again, and it still counts
    // as waiting afterwards.
    EXPECT_EQ(HostReadKey(), CloseRequestCharacter);
    EXPECT_TRUE(HostKeyWaiting());
}

TEST_F(SdlHostTest, ClosingTheWindowIsWaiting) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // SDL window events name their window by ID, so the event has to carry the host window's own.
    close.window.windowID = SDL_GetWindowID(SdlHostWindow());
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), CloseRequestCharacter);
}

}  // namespace
