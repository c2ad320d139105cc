// The window host's keyboard, fed with synthetic SDL events.
#include "tests/hosts/sdl/sdl_test_support.h"

namespace {

// Asking twice in a row shows that the test leaves the key in place: if it took one, 'a' would be
// gone before the first read.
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

// Five characters come from five events, but not one each: the press of x gives none, its text
// gives 'x', and F1 gives both 0 and 0x3B.
TEST_F(SdlHostTest, KeysComeInTheOrderTyped) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    PushKey(SDLK_x, SDL_SCANCODE_X);  // its character comes as text
    PushText("x");
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    PushKey(SDLK_F1, SDL_SCANCODE_F1);
    PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    const int expected[] = {'x', 13, 0, 0x3B, 27};
    for (int ch : expected) {
        // HostReadKey waits until there is a key, so a missing character must stop the test here;
        // going on would leave the read waiting.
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
    // Asked again because the first call has already gone through the queued events; nothing may
    // be left over from them for a later call.
    EXPECT_FALSE(HostKeyWaiting());
}

// The desktop fullscreen flag is made of several bits and includes the plain SDL_WINDOW_FULLSCREEN
// bit. The whole mask has to match, as a test for non-zero would also accept a window that changed
// the display mode.
bool Fullscreen() {
    return (SDL_GetWindowFlags(SdlHostWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// Alt+Enter and F11 belong to the window: they toggle fullscreen, type
// nothing, and the picture goes on being shown at the new size. Holding F11
// down toggles once. Every other key is still a key.
TEST_F(SdlHostTest, AltEnterAndF11ToggleFullscreenAndTypeNothing) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    ASSERT_FALSE(Fullscreen());

    PushKey(SDLK_F11, SDL_SCANCODE_F11);
    // Pushing F11 only queues it. The host handles its events when asked for a key, so this call
    // has to come before the window's state is checked.
    EXPECT_FALSE(HostKeyWaiting());
    EXPECT_TRUE(Fullscreen());
    // A frame has to be shown after the toggle, so that what is read back was drawn at the new
    // size.
    HostScreenCopied();
    int width, height;
    ReadBack(width, height);
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(width, desktop.w);
    EXPECT_EQ(height, desktop.h);

    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
    EXPECT_FALSE(HostKeyWaiting());
    EXPECT_FALSE(Fullscreen());
    HostScreenCopied();
    ReadBack(width, height);
    int pixelsW, pixelsH;  // (the off-screen driver keeps the fullscreen size)
    // The size is asked of the window and not assumed to be the opening one, so the check holds
    // whatever size the driver gives after fullscreen ends.
    SDL_GetWindowSizeInPixels(SdlHostWindow(), &pixelsW, &pixelsH);
    EXPECT_EQ(width, pixelsW);
    EXPECT_EQ(height, pixelsH);

    SDL_Event held{};
    held.type = SDL_KEYDOWN;
    held.key.state = SDL_PRESSED;
    held.key.keysym.sym = SDLK_F11;
    held.key.keysym.scancode = SDL_SCANCODE_F11;
    PushKey(SDLK_F11, SDL_SCANCODE_F11);
    held.key.repeat = 1;
    ASSERT_EQ(SDL_PushEvent(&held), 1);
    ASSERT_EQ(SDL_PushEvent(&held), 1);
    PushKey(SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, SDL_KEYUP);
    EXPECT_FALSE(HostKeyWaiting());
    EXPECT_TRUE(Fullscreen()) << "one press, one toggle";

    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    ASSERT_TRUE(HostKeyWaiting()) << "Enter alone is a key";
    EXPECT_EQ(HostReadKey(), 13);
    PushKey(SDLK_F10, SDL_SCANCODE_F10);
    ASSERT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 0);
    EXPECT_EQ(HostReadKey(), 0x44);
}

// The text goes into the queue before the mode is set, so opening the window must not flush events
// that are already there.
TEST_F(SdlHostTest, WhatWasTypedBeforeTheWindowOpenedIsWaiting) {
    PushText("q");
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    ASSERT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 'q');
}

// The queue is empty when the read begins, and the key comes from another thread about 50 ms
// later. The read must notice it while waiting, not only look once at the start.
TEST_F(SdlHostTest, TheReadWaitsForAKey) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PushText("k");
    });
    EXPECT_EQ(HostReadKey(), 'k');
    typist.join();
}

// A quit request comes after the keys typed before it and is not used up by reading. Once 'a' is
// taken, each read here gives CloseRequestCharacter again and the key test stays true, so a
// program that reads several keys on its way out does not get stuck waiting.
TEST_F(SdlHostTest, AQuitRequestIsWaitingAndReadsWithoutWaiting) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    PushText("a");
    PushQuit();
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 'a') << "what was typed first is read first";
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), CloseRequestCharacter);
    EXPECT_EQ(HostReadKey(), CloseRequestCharacter);
    EXPECT_TRUE(HostKeyWaiting());
}

// SDL adds a quit request of its own when the user closes the last window, but not when the close
// event is pushed by hand. The host therefore has to answer the window event itself.
TEST_F(SdlHostTest, ClosingTheWindowIsWaiting) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(SdlHostWindow());
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), CloseRequestCharacter);
}

}  // namespace
