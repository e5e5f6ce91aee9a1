// Figures for the effect host (support/effecthost.h), run by hand under the machine lock:
//
//   effect_host_bench overhead [--runs K] [PICTURE...]
//     per picture at line length 8, side by side in one run (blocks in balanced order, as
//     tessorin-cli --compare measures): the effect in this process on private blocks (A,
//     how the programs ran it before the host) against
//       - the same in this process on shared blocks (what shared memory costs the call),
//       - the same library in a host on shared blocks (the time the caption shows),
//       - the same library in a host on private blocks (pixels copied in and out);
//     with the host's round trip outside the timed call, and how long a host takes to start.
//   effect_host_bench open [--tries N] [PICTURE...]
//     how long opening a picture takes (decoding into a fresh block, and a copy of it as the
//     result buffer) with private blocks (huge pages for large ones) and with shared ones,
//     alternately; and the first call in a new host against the calls after it.
//   effect_host_bench goals [--tries N]
//     crashing and hanging stand-ins through the real host, and files copied over the
//     library a host runs, N times each (default 20).
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "bitmapsection.h"
#include "cimage.h"
#include "effecthost.h"
#include "effectrunner.h"
#include "sidebyside.h"
#include "standin.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(API::TimeValue t) { return double(t) / double(API::kTimeUnitsPerMs); }
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))];
}

// A copy of `picture` whose block is private (true) or shared.
std::shared_ptr<Cimage> CopyIn(const Cimage& picture, bool privateBlock) {
    platform::BitmapSection::SetSharedFrom(privateBlock ? SIZE_MAX : 1);
    std::shared_ptr<Cimage> copy = picture.Clone();
    platform::BitmapSection::SetSharedFrom(0);
    return copy;
}

struct Pair {
    std::shared_ptr<Cimage> src, dst;
};

Pair Pictures(const Cimage& picture, bool privateBlocks) {
    return {CopyIn(picture, privateBlocks), CopyIn(picture, privateBlocks)};
}

void PrintFigures(const char* what, const API::SideBySide& m) {
    const API::SpeedFigures& f = m.figures;
    std::vector<double> a, b;
    for (const API::TimedBlock& block : m.blocks)
        for (API::TimeValue t : block.Counted()) (block.build == 0 ? a : b).push_back(Ms(t));
    std::printf("  %-34s A median %.4f ms, B median %.4f ms, B/A %.4f", what, Quantile(a, 0.5),
                Quantile(b, 0.5), f.ratio);
    if (f.interval) std::printf(" (95%% %.4f to %.4f)", f.interval->low, f.interval->high);
    std::printf(": %s%s\n", API::VerdictWord(f.verdict), m.failed ? " (a call failed)" : "");
}

int Overhead(int runs, QStringList pictures, const QString& bin) {
    const QString library = bin + QStringLiteral("/libcorvexa.so");
    const QString program = API::EffectHost::ProgramIn(bin);
    if (pictures.isEmpty())
        pictures = {QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg"),
                    QStringLiteral(TESSORIN_SOURCE_DIR "/resources/photo-1920x1080.jpg"),
                    QStringLiteral(TESSORIN_SOURCE_DIR "/resources/photo-4000x3000.jpg")};
    API::SideBySideSettings settings;
    settings.runs = runs;
    constexpr int32_t kLength = 8;

    for (const QString& name : pictures) {
        Cimage picture;
        QString reason;
        if (!picture.LoadPictureFromFile(name, &reason)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(reason));
            return 1;
        }
        std::printf("%s %dx%d, line length %d, %d counted calls per build:\n", qPrintable(name),
                    picture.Width(), picture.Height(), kLength, runs);

        // A: in this process, on private blocks.
        API::EffectLibrary inProcess({bin});
        const Pair a = Pictures(picture, true);
        const auto callA = [&]() -> std::optional<API::TimeValue> {
            const API::EffectRun run = API::RunEffect(inProcess, *a.src, *a.dst, kLength);
            if (run.status != CORVEXA_OK) return std::nullopt;
            return run.elapsed;
        };

        const Pair shared = Pictures(picture, false);
        PrintFigures(
            "in this process, shared blocks:", API::MeasureSideBySide(settings, [&](int b) {
                if (b == 0) return callA();
                const API::EffectRun run =
                    API::RunEffect(inProcess, *shared.src, *shared.dst, kLength);
                return run.status == CORVEXA_OK ? std::optional(run.elapsed) : std::nullopt;
            }));

        for (bool privateBlocks : {false, true}) {
            API::EffectHost host(library, program);
            const Pair p = privateBlocks ? Pictures(picture, true) : shared;
            std::vector<double> outside;
            const API::SideBySide m = API::MeasureSideBySide(settings, [&](int b) {
                if (b == 0) return callA();
                const Clock::time_point start = Clock::now();
                const API::HostRun run = host.Run(*p.src, *p.dst, kLength);
                const Clock::duration wall = Clock::now() - start;
                if (run.Failed() || run.status != CORVEXA_OK) {
                    std::fprintf(stderr, "host: %s\n", qPrintable(run.reason));
                    return std::optional<API::TimeValue>();
                }
                outside.push_back(Ms(wall) - Ms(run.Elapsed()));
                return std::optional(run.Elapsed());
            });
            PrintFigures(
                privateBlocks ? "in a host, private blocks (copies):" : "in a host, shared blocks:",
                m);
            // The first two calls start the host and map the pictures.
            if (outside.size() > 2) outside.erase(outside.begin(), outside.begin() + 2);
            std::printf(
                "    round trip outside the timed call: median %.4f ms, 95th %.4f ms, "
                "max %.4f ms (%zu calls)\n",
                Quantile(outside, 0.5), Quantile(outside, 0.95), Quantile(outside, 1.0),
                outside.size());
        }
    }

    std::vector<double> starts;
    for (int k = 0; k < 20; ++k) {
        API::EffectHost host(library, program);
        const Clock::time_point start = Clock::now();
        const API::HostRun run = host.Start();
        starts.push_back(Ms(Clock::now() - start));
        if (run.Failed()) std::fprintf(stderr, "start: %s\n", qPrintable(run.reason));
    }
    std::printf("host start (copy, start, load), 20 hosts: median %.2f ms, max %.2f ms\n",
                Quantile(starts, 0.5), Quantile(starts, 1.0));
    return 0;
}

int Open(int tries, QStringList pictures, const QString& bin) {
    if (pictures.isEmpty())
        pictures = {QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg"),
                    QStringLiteral(TESSORIN_SOURCE_DIR "/resources/photo-4000x3000.jpg")};
    for (const QString& name : pictures) {
        std::vector<double> took[2];
        for (int k = 0; k < tries; ++k) {
            for (bool privateBlocks : {true, false}) {
                platform::BitmapSection::SetSharedFrom(privateBlocks ? SIZE_MAX : 1);
                const Clock::time_point start = Clock::now();
                Cimage picture;
                picture.LoadPictureFromFile(name);
                const std::shared_ptr<Cimage> result = picture.Clone();
                took[privateBlocks].push_back(Ms(Clock::now() - start));
                platform::BitmapSection::SetSharedFrom(0);
            }
        }
        std::printf(
            "%s: open and copy, median of %d: private blocks %.2f ms, shared blocks "
            "%.2f ms\n",
            qPrintable(name), tries, Quantile(took[1], 0.5), Quantile(took[0], 0.5));

        Cimage src;
        src.LoadPictureFromFile(name);
        const std::shared_ptr<Cimage> dst = src.Clone();
        std::vector<double> first, later, firstTrip;
        for (int k = 0; k < tries; ++k) {
            API::EffectHost host(bin + QStringLiteral("/libcorvexa.so"),
                                 API::EffectHost::ProgramIn(bin));
            host.Start();
            const Clock::time_point start = Clock::now();
            const API::HostRun run = host.Run(src, *dst, 8, 4);
            const double wall = Ms(Clock::now() - start);
            if (run.Failed() || run.times.size() != 4) continue;
            first.push_back(Ms(run.times[0]));
            double sum = 0;
            for (API::TimeValue t : run.times) sum += Ms(t);
            firstTrip.push_back(wall - sum);
            for (int c = 1; c < 4; ++c) later.push_back(Ms(run.times[c]));
        }
        std::printf(
            "  in a new host, %d hosts: first call median %.4f ms (max %.4f), the "
            "calls after it median %.4f ms; first run's time outside the calls "
            "(mapping the pictures) median %.2f ms\n",
            tries, Quantile(first, 0.5), Quantile(first, 1.0), Quantile(later, 0.5),
            Quantile(firstTrip, 0.5));
    }
    return 0;
}

int Goals(int tries, const QString& bin) {
    const QString program = API::EffectHost::ProgramIn(bin);
    const QString crash = kStandInCrashDir + QStringLiteral("/libcorvexa.so");
    const QString hang = kStandInHangDir + QStringLiteral("/libcorvexa.so");
    Cimage src, dst;
    src.LoadPictureFromFile(QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg"));
    dst.CreateNewImage(src.Width(), src.Height());
    const auto works = [&](API::EffectHost& host) {
        const API::HostRun run = host.Run(src, dst, 8);
        return !run.Failed() && run.status == CORVEXA_OK;
    };

    // A crash at the first call of a new build, and at a later call of one that ran.
    for (bool firstCall : {true, false}) {
        int named = 0, restarted = 0;
        API::EffectHost later(crash, program);
        for (int k = 0; k < tries; ++k) {
            API::EffectHost fresh(crash, program);
            API::EffectHost& host = firstCall ? fresh : later;
            if (!firstCall && !works(host)) continue;
            const API::HostRun run = host.Run(src, dst, kStandInFailLength);
            named += run.failure == API::HostFailure::kCrash && run.signal == SIGSEGV &&
                     run.reason.contains(QStringLiteral("SIGSEGV"));
            restarted += works(host);
        }
        std::printf(
            "crash at %s: the program lived %d of %d, signal named %d, the next "
            "run worked in a new host %d\n",
            firstCall ? "first call" : "a later call", tries, tries, named, restarted);
    }

    // A hang ended by a cancel from another thread, and by the watchdog.
    {
        API::EffectHost host(hang, program);
        std::vector<double> afterCancel;
        int cancelled = 0, restarted = 0;
        for (int k = 0; k < tries; ++k) {
            Clock::time_point cancelAt;
            std::thread canceller([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                cancelAt = Clock::now();
                host.Cancel();
            });
            const API::HostRun run = host.Run(src, dst, kStandInFailLength);
            afterCancel.push_back(Ms(Clock::now() - cancelAt));
            canceller.join();
            cancelled += run.failure == API::HostFailure::kCancelled;
            restarted += works(host);
        }
        std::printf(
            "hang ended by a cancel: %d of %d, from the cancel to the run's return: median "
            "%.2f ms, max %.2f ms; the next run worked %d\n",
            cancelled, tries, Quantile(afterCancel, 0.5), Quantile(afterCancel, 1.0), restarted);
        for (bool byDefault : {false, true}) {
            const int n = byDefault ? 2 : tries;
            host.SetLimit(byDefault ? std::nullopt
                                    : std::optional<API::TimeValue>(1000 * API::kTimeUnitsPerMs));
            std::vector<double> waited;
            int hung = 0;
            restarted = 0;
            for (int k = 0; k < n; ++k) {
                const Clock::time_point start = Clock::now();
                const API::HostRun run = host.Run(src, dst, kStandInFailLength);
                waited.push_back(Ms(Clock::now() - start));
                hung += run.failure == API::HostFailure::kHang;
                restarted += works(host);
            }
            std::printf(
                "hang ended by the watchdog (%s, limit %.0f ms): %d of %d, waited median "
                "%.1f ms, max %.1f ms; the next run worked %d\n",
                byDefault ? "default" : "1 s", Ms(host.Limit()), hung, n, Quantile(waited, 0.5),
                Quantile(waited, 1.0), restarted);
        }
    }

    // Files copied over the library a host runs: another build's layout, garbage, a
    // truncated build; every run after each copy works and gives the first build's result.
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("libcorvexa.so"));
        QFile::copy(bin + QStringLiteral("/libcorvexa.so"), file);
        API::EffectHost host(file, program);
        works(host);
        const std::shared_ptr<Cimage> first = dst.Clone();
        const QString others[] = {kStandInCopyDir + QStringLiteral("/libcorvexa.so"),
                                  kStandInCrashDir + QStringLiteral("/libcorvexa.so"),
                                  QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg")};
        int same = 0;
        for (int k = 0; k < tries; ++k) {
            QFile from(others[k % 3]);
            from.open(QIODevice::ReadOnly);
            QByteArray bytes = from.readAll();
            if (k % 4 == 3) bytes.truncate(bytes.size() / 2);
            QFile to(file);
            to.open(QIODevice::WriteOnly | QIODevice::Truncate);  // in place, as cp does
            to.write(bytes);
            to.close();
            if (k % 5 == 4) host.Restart();
            same += works(host) && std::equal(dst.PixelBytes().begin(), dst.PixelBytes().end(),
                                              first->PixelBytes().begin());
        }
        std::printf(
            "files copied over the running build: %d copies, the program lived, the "
            "next run worked with the same result %d of %d (%d hosts started)\n",
            tries, same, tries, host.Starts());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString bin = QCoreApplication::applicationDirPath();
    const QString mode = args.value(0);
    args.removeFirst();
    int count = 0;
    for (const QString& option : {QStringLiteral("--runs"), QStringLiteral("--tries")}) {
        const qsizetype at = args.indexOf(option);
        if (at >= 0 && at + 1 < args.size()) {
            count = args[at + 1].toInt();
            args.remove(at, 2);
        }
    }
    if (mode == QStringLiteral("overhead")) return Overhead(count > 0 ? count : 400, args, bin);
    if (mode == QStringLiteral("goals")) return Goals(count > 0 ? count : 20, bin);
    if (mode == QStringLiteral("open")) return Open(count > 0 ? count : 10, args, bin);
    std::fprintf(stderr,
                 "usage: effect_host_bench overhead [--runs K] [PICTURE...]\n"
                 "       effect_host_bench open [--tries N] [PICTURE...]\n"
                 "       effect_host_bench goals [--tries N]\n");
    return 2;
}
