// The effect host: the same bytes as a call in the program, pictures handed over by shared
// memory or copied, builds that crash or hang (the host ends, the next run starts a new
// one), libraries that cannot be had, and a file overwritten under a running build.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "bitmapsection.h"
#include "cimage.h"
#include "effecthost.h"
#include "effectrunner.h"
#include "standin.h"

namespace {

using Clock = std::chrono::steady_clock;

const QString kBin = QStringLiteral(TESSORIN_BIN_DIR);
const QString kSample = QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg");
const QString kLibrary = kBin + QStringLiteral("/libcorvexa.so");
const QString kCrash = kStandInCrashDir + QStringLiteral("/libcorvexa.so");
const QString kHang = kStandInHangDir + QStringLiteral("/libcorvexa.so");

QString Program() { return API::EffectHost::ProgramIn(kBin); }

// A picture of `width` x `height` with every byte, row padding included, from a fixed
// pseudo-random sequence.
std::shared_ptr<Cimage> Noise(int32_t width, int32_t height, uint32_t seed) {
    auto picture = std::make_shared<Cimage>();
    EXPECT_TRUE(picture->CreateNewImage(width, height));
    uint32_t state = seed;
    for (uint8_t& byte : picture->PixelBytes()) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return picture;
}

std::vector<uint8_t> Bytes(const Cimage& picture) {
    return {picture.PixelBytes().begin(), picture.PixelBytes().end()};
}

struct RoundTripCase {
    const char* name;
    int32_t width, height;  // 0: the sample
    int32_t length;
    bool inPlace;
    bool shared;  // the pictures' blocks in shared memory, else private
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Pictures in shared memory are mapped by the host; private ones go through the host's own
// block, their rows copied. Either way the host gives the bytes a call in the program
// gives, the source and every byte of row padding left as they were.
TEST_P(RoundTrip, SameBytesAsACallInTheProgram) {
    const RoundTripCase c = GetParam();
    std::shared_ptr<Cimage> src;
    if (c.width == 0) {
        src = std::make_shared<Cimage>();
        ASSERT_TRUE(src->LoadPictureFromFile(kSample));
    } else {
        src = Noise(c.width, c.height, 7);
    }
    const std::shared_ptr<Cimage> dst = Noise(src->Width(), src->Height(), 99);
    platform::BitmapSection::SetSharedFrom(c.shared ? 1 : SIZE_MAX);
    const std::shared_ptr<Cimage> hostSrc = src->Clone();
    const std::shared_ptr<Cimage> hostDst = dst->Clone();
    platform::BitmapSection::SetSharedFrom(0);
    ASSERT_EQ(hostSrc->handle()->SharedMemory() >= 0, c.shared);

    // Three calls each, which in place means the effect over its own result twice more.
    API::EffectLibrary library({kBin});
    const Cimage& target = c.inPlace ? *src : *dst;
    for (int k = 0; k < 3; ++k) {
        const API::EffectRun expected = API::RunEffect(library, *src, target, c.length);
        ASSERT_TRUE(expected.called);
        ASSERT_EQ(expected.status, CORVEXA_OK);
    }

    API::EffectHost host(kLibrary, Program());
    const API::HostRun run = host.Run(*hostSrc, c.inPlace ? *hostSrc : *hostDst, c.length, 3);
    ASSERT_FALSE(run.Failed()) << run.reason.toStdString();
    EXPECT_TRUE(run.called);
    EXPECT_EQ(run.status, CORVEXA_OK);
    ASSERT_EQ(run.times.size(), 3u);
    for (API::TimeValue t : run.times) EXPECT_GT(t, 0);
    EXPECT_EQ(Bytes(*hostSrc), Bytes(*src));
    EXPECT_EQ(Bytes(*hostDst), Bytes(*dst));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RoundTrip,
    ::testing::Values(RoundTripCase{"one_pixel", 1, 1, 8, false, false},
                      RoundTripCase{"one_pixel_shared", 1, 1, 8, false, true},
                      RoundTripCase{"padded_rows", 33, 17, 20, false, false},
                      RoundTripCase{"padded_rows_shared", 33, 17, 20, false, true},
                      RoundTripCase{"padded_in_place", 33, 17, 5, true, false},
                      RoundTripCase{"padded_in_place_shared", 33, 17, 5, true, true},
                      RoundTripCase{"sample", 0, 0, 8, false, false},
                      RoundTripCase{"sample_shared", 0, 0, 8, false, true},
                      RoundTripCase{"sample_in_place_shared", 0, 0, 12, true, true},
                      RoundTripCase{"wide_padded_shared", 1001, 97, 8, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The host keeps a mapping per picture between runs; a new picture of the same size (its
// block may even take the old one's address) must be read afresh, and a result buffer
// reused for another source must receive the new result.
TEST(EffectHost, ANewPictureOfTheSameSizeIsNotTakenForTheOldOne) {
    API::EffectHost host(kStandInCopyDir + QStringLiteral("/libcorvexa.so"), Program());
    const std::shared_ptr<Cimage> dst = Noise(300, 200, 1);
    for (uint32_t seed : {11u, 12u, 13u}) {
        const std::shared_ptr<Cimage> src = Noise(300, 200, seed);
        const API::HostRun run = host.Run(*src, *dst, 8);
        ASSERT_FALSE(run.Failed()) << run.reason.toStdString();
        for (int32_t y = 0; y < 200; ++y)
            ASSERT_EQ(std::memcmp(src->Row(y), dst->Row(y), 300 * 3), 0) << "seed " << seed;
    }
    EXPECT_EQ(host.Starts(), 1);
}

// A crash at a build's first call and at a later one: the run names the signal and the line
// length, the host is gone, and the next run starts a new host that works.
TEST(EffectHost, ACrashIsNamedByItsSignalAndTheNextRunStartsAFreshHost) {
    const std::shared_ptr<Cimage> src = Noise(40, 30, 3);
    const std::shared_ptr<Cimage> dst = Noise(40, 30, 4);
    for (bool firstCall : {true, false}) {
        API::EffectHost host(kCrash, Program());
        if (!firstCall) {
            ASSERT_FALSE(host.Run(*src, *dst, 8).Failed());
        }
        const API::HostRun crashed = host.Run(*src, *dst, kStandInFailLength);
        EXPECT_EQ(crashed.failure, API::HostFailure::kCrash);
        EXPECT_EQ(crashed.signal, SIGSEGV);
        EXPECT_FALSE(crashed.called);
        EXPECT_EQ(crashed.reason.toStdString(),
                  "crashed with signal 11 (SIGSEGV, Segmentation fault) at line length 13");
        EXPECT_FALSE(host.Running());

        const API::HostRun next = host.Run(*src, *dst, 8);
        ASSERT_FALSE(next.Failed()) << next.reason.toStdString();
        EXPECT_EQ(std::memcmp(src->Row(0), dst->Row(0), 40 * 3), 0);
        EXPECT_EQ(host.Starts(), 2);
    }
}

// A hang is ended by the watchdog on its own, or at once by Cancel from another thread or
// by the run's stop token; each time the next run works in a new host.
TEST(EffectHost, AHangIsEndedByTheWatchdogOrACancelAndTheNextRunWorks) {
    const std::shared_ptr<Cimage> src = Noise(40, 30, 5);
    const std::shared_ptr<Cimage> dst = Noise(40, 30, 6);
    API::EffectHost host(kHang, Program());
    host.SetLimit(3'000 * API::kTimeUnitsPerMs / 10);  // 0.3 s
    ASSERT_FALSE(host.Run(*src, *dst, 8).Failed());

    Clock::time_point start = Clock::now();
    API::HostRun hung = host.Run(*src, *dst, kStandInFailLength);
    EXPECT_EQ(hung.failure, API::HostFailure::kHang);
    EXPECT_EQ(hung.limit, 3'000 * API::kTimeUnitsPerMs / 10);
    EXPECT_EQ(hung.reason.toStdString(), "did not finish within 0.3 s at line length 13");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    ASSERT_FALSE(host.Run(*src, *dst, 8).Failed());

    host.SetLimit(std::nullopt);  // the default: 10 s at least
    EXPECT_EQ(host.Limit(), API::EffectHost::kMinimumLimit);
    for (bool byToken : {false, true}) {
        std::stop_source stop;
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (byToken) stop.request_stop();
            else host.Cancel();
        });
        start = Clock::now();
        const API::HostRun cancelled =
            host.Run(*src, *dst, kStandInFailLength, 1, stop.get_token());
        const auto waited = Clock::now() - start;
        canceller.join();
        EXPECT_EQ(cancelled.failure, API::HostFailure::kCancelled)
            << cancelled.reason.toStdString();
        EXPECT_LT(waited, std::chrono::seconds(1));
        EXPECT_FALSE(host.Running());
        ASSERT_FALSE(host.Run(*src, *dst, 8).Failed());
    }

    // A stop asked for before the run begins ends it before any call; a Cancel while no
    // run is in progress does nothing to the next run.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(host.Run(*src, *dst, 8, 1, stopped.get_token()).failure,
              API::HostFailure::kCancelled);
    host.Cancel();
    EXPECT_FALSE(host.Run(*src, *dst, 8).Failed());
}

// What cannot be run says why, naming the file, and nothing is called.
TEST(EffectHost, LibrariesThatCannotBeHadAreNamedWithTheReason) {
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage.so"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'x'));
    }
    struct Case {
        QString library, program;
        API::HostFailure failure;
        QString words;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.so")), Program(), API::HostFailure::kNotLoaded,
         QStringLiteral("missing.so was not found: there is no such file.")},
        {dir.path(), Program(), API::HostFailure::kNotLoaded,
         QStringLiteral("could not be loaded: it is not a regular file.")},
        {garbage, Program(), API::HostFailure::kNotLoaded,
         QStringLiteral("garbage.so could not be loaded: ") + garbage},
        {QStringLiteral(NO_ENTRY_DIR "/libcorvexa.so"), Program(), API::HostFailure::kNotLoaded,
         QStringLiteral("does not export the entry point PencilDrawing")},
        {kLibrary, dir.filePath(QStringLiteral("no-host")), API::HostFailure::kNoHost,
         QStringLiteral("no-host could not be started: No such file or directory")},
    };
    const std::shared_ptr<Cimage> src = Noise(8, 8, 1);
    const std::shared_ptr<Cimage> dst = Noise(8, 8, 2);
    for (const Case& c : cases) {
        API::EffectHost host(c.library, c.program);
        const API::HostRun started = host.Start();
        EXPECT_EQ(started.failure, c.failure) << c.library.toStdString();
        EXPECT_TRUE(started.reason.contains(c.words))
            << started.reason.toStdString() << "\nwants: " << c.words.toStdString();
        const API::HostRun run = host.Run(*src, *dst, 8);
        EXPECT_EQ(run.failure, c.failure);
        EXPECT_FALSE(run.called);
    }
}

// The host runs a private copy: the file overwritten by another layout or by garbage, or
// replaced, changes nothing in the build that runs, across a restart too; a new host
// object takes the new file.
TEST(EffectHost, TheFileCanBeOverwrittenUnderARunningBuild) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("libmine.so"));
    ASSERT_TRUE(QFile::copy(kStandInInvertOneDir + QStringLiteral("/libcorvexa.so"), file));
    const std::shared_ptr<Cimage> src = Noise(50, 40, 8);
    const std::shared_ptr<Cimage> dst = Noise(50, 40, 9);
    const auto inverted = [&] { return dst->Row(0)[0] == uint8_t(~src->Row(0)[0]); };

    API::EffectHost host(file, Program());
    ASSERT_FALSE(host.Run(*src, *dst, 8).Failed());
    ASSERT_TRUE(inverted());
    for (const QString& other : {kLibrary, kSample}) {
        QFile target(file);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QFile from(other);
        ASSERT_TRUE(from.open(QIODevice::ReadOnly));
        target.write(from.readAll());
        target.close();
        const API::HostRun run = host.Run(*src, *dst, 8);
        ASSERT_FALSE(run.Failed()) << run.reason.toStdString();
        EXPECT_TRUE(inverted());
        host.Restart();
        ASSERT_FALSE(host.Run(*src, *dst, 8).Failed());
        EXPECT_TRUE(inverted()) << "a restart loads the same private copy";
    }
    EXPECT_EQ(host.Starts(), 3);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::copy(kStandInCopyDir + QStringLiteral("/libcorvexa.so"), file));
    API::EffectHost rebuilt(file, Program());
    ASSERT_FALSE(rebuilt.Run(*src, *dst, 8).Failed());
    EXPECT_FALSE(inverted());
}

}  // namespace
