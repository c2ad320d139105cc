// png_save_test.cpp - a frame saved as a new PNG never replaces a file and is whole under its name.
#include "picture/png/png_save.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/screen.h"

namespace {

// Saves small made-up frames under one stem in a temporary folder and reads them back through
// libpng. Frame and Palette build the input; Indices reverses the palette to recover what was
// stored, so a saved file can be compared with its source frame. Folder supplies the directory,
// lists it and removes it when the test ends. The saves run in order, since each name depends on
// those already taken.
struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/trefoil-png-save-XXXXXX";
        // mkdtemp overwrites the X's in place, so the template has to be a writable array.
        path = mkdtemp(name);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        DIR* dir = opendir(path.c_str());
        while (dirent* e = readdir(dir)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
                names.push_back(e->d_name);
            }
        }
        closedir(dir);
        // readdir promises no order; sorting lets a test compare the list exactly.
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::vector<uint8_t> Frame(uint8_t seed) {
    std::vector<uint8_t> frame(ScreenBytes);
    for (int i = 0; i < ScreenBytes; ++i) {
        // Indices stay within 0 to 126, and different small seeds differ at every pixel: pixel 20
        // is 14 with seed 1 and 15 with seed 2.
        frame[i] = static_cast<uint8_t>((i * 7 + seed) % 127);
    }
    return frame;
}

std::vector<uint8_t> Palette() {
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 768; ++i) {
        // The cast wraps at 256: entry 20 is 300, 305, 310, stored as 44, 49, 54. Reds step by 15,
        // which is odd, so no two of the 256 entries share one.
        palette[i] = static_cast<uint8_t>(i * 5);
    }
    return palette;
}

// The file's colour indices, as stored.
std::vector<uint8_t> Indices(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    // Set between the two read calls, this makes libpng expand palette indices to three bytes per
    // pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // Back from colours to indices: the test palette's colours are all different.
    const std::vector<uint8_t> palette = Palette();
    std::vector<uint8_t> indices;
    for (size_t p = 0; p + 2 < rgb.size(); p += 3) {
        int found = -1;
        for (int i = 0; i < 256 && found < 0; ++i) {
            if (palette[3 * i] == rgb[p] && palette[3 * i + 1] == rgb[p + 1] &&
                palette[3 * i + 2] == rgb[p + 2]) {
                found = i;
            }
        }
        // A colour not in the palette becomes 255, which Frame never produces, so the comparison
        // fails.
        indices.push_back(static_cast<uint8_t>(found));
    }
    return indices;
}

TEST(PngSave, NewNamesBesideTakenOnesAndNothingReplaced) {
    Folder folder;
    const std::string stem = folder.path + "/trefoil-000042";
    // The temporary stream closes at the end of this statement, so the file exists before the
    // first save.
    std::ofstream(stem + "-2.png") << "someone else's";
    const std::vector<uint8_t> first = Frame(1), second = Frame(2), third = Frame(3);
    std::string saved, error;
    ASSERT_TRUE(SaveNewPng(stem, first.data(), Palette().data(), &saved, &error)) << error;
    EXPECT_EQ(saved, stem + ".png");
    ASSERT_TRUE(SaveNewPng(stem, second.data(), Palette().data(), &saved, &error)) << error;
    EXPECT_EQ(saved, stem + "-3.png");  // -2 was taken
    ASSERT_TRUE(SaveNewPng(stem, third.data(), Palette().data(), &saved, &error)) << error;
    EXPECT_EQ(saved, stem + "-4.png");
    // '-' sorts before '.', which puts the unnumbered name last. The exact list also rules out
    // leftover temporary files.
    EXPECT_EQ(folder.Entries(),
              (std::vector<std::string>{"trefoil-000042-2.png", "trefoil-000042-3.png",
                                        "trefoil-000042-4.png", "trefoil-000042.png"}));
    EXPECT_TRUE(Indices(stem + ".png") == first);
    EXPECT_TRUE(Indices(stem + "-3.png") == second);
    std::ifstream kept(stem + "-2.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
    struct stat info;
    ASSERT_EQ(stat((stem + ".png").c_str(), &info), 0);
    // umask can only be read by setting it, so the old value is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    // With a mask of 022 the expected mode is 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(PngSave, AFolderThatIsNotThereIsAnErrorAndLeavesNothing) {
    std::string saved, error;
    const std::vector<uint8_t> frame = Frame(0);
    EXPECT_FALSE(SaveNewPng("/nonexistent-folder-for-trefoil/trefoil-000000", frame.data(),
                            Palette().data(), &saved, &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
