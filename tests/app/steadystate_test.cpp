// A thousand cycles of opening a small picture through the window's open command and
// running the effect again, with the real effect library, then closing the window:
// nothing may pile up. The normal build checks that the resident size stays flat; the
// sanitizer build asks LeakSanitizer for leaks once the window is gone.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "frmtest.h"
#include "frmtestprobe.h"
#include "sanitizers.h"
#include "scripteddialogs.h"

#ifdef TESSORIN_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int kCycles = 1000;
// Cycles run before the resident size is taken as the base: caches, fonts and the
// allocator's pools settle during the first ones.
constexpr int kWarmUp = 100;
// Growth allowed over the remaining cycles. Losing one picture per cycle would add more
// than 200 MB; allocator noise stays far below this.
constexpr long kFlatKilobytes = 8 * 1024;

long ResidentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// A 320 x 240 photo-like picture (gradients and a corner mark) written as `format`.
QString WritePicture(const QString& path, const char* format, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x + y) % 256));
    image.setPixel(0, 0, qRgb(255, 0, 0));
    EXPECT_TRUE(image.save(path, format));
    return path;
}

TEST(SteadyState, ThousandOpenAndRunCyclesThroughTheWindowLeaveNothingBehind) {
    QTemporaryDir folder;
    // Two pictures of different sizes and formats, so every open makes new buffers and
    // resizes both views.
    const QString pictures[] = {
        WritePicture(QDir(folder.path()).filePath(QStringLiteral("a.jpg")), "JPEG", 320, 240),
        WritePicture(QDir(folder.path()).filePath(QStringLiteral("b.png")), "PNG", 240, 320),
    };
    auto dialogs = std::make_shared<ScriptedDialogs>();
    auto window = std::make_unique<FrmTest>(QStringList{QStringLiteral(TESSORIN_BIN_DIR)}, dialogs);
    ASSERT_TRUE(window->Load());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    FrmTestProbe probe(*window);
    QPushButton* open = window->findChild<QPushButton*>(QStringLiteral("CmdOpen"));
    QPushButton* update = window->findChild<QPushButton*>(QStringLiteral("Command1"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(update, nullptr);

    long base = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        dialogs->openAnswers.push_back(pictures[cycle % 2]);
        QTest::mouseClick(open, Qt::LeftButton);
        QTest::mouseClick(update, Qt::LeftButton);
        ASSERT_TRUE(dialogs->messages.empty())
            << "cycle " << cycle << ": " << dialogs->messages[0].details.toStdString();
        ASSERT_EQ(probe.SrcImage()->Width(), cycle % 2 ? 240 : 320) << "cycle " << cycle;
        ASSERT_FALSE(window->Failed());
        dialogs->openCalls.clear();
        if (cycle == kWarmUp) base = ResidentKilobytes();
        if (cycle == 1 || cycle % 250 == 0 || cycle == kWarmUp)
            std::printf("cycle %4d: resident %ld kB\n", cycle, ResidentKilobytes());
    }
    const long end = ResidentKilobytes();
    std::printf("growth after cycle %d: %ld kB\n", kWarmUp, end - base);

    window->close();
    EXPECT_EQ(probe.SrcImage(), nullptr) << "closing releases both pictures";
    EXPECT_EQ(probe.DstImage(), nullptr);
    window.reset();
    QCoreApplication::processEvents();

#ifdef TESSORIN_TEST_ASAN
    // The quarantine of freed blocks makes the resident size grow by design here; leaks
    // are what LeakSanitizer finds among the live allocations.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer reported leaks (above)";
#else
    EXPECT_LE(end - base, kFlatKilobytes)
        << "resident size grew from " << base << " to " << end << " kB";
#endif
}

}  // namespace
