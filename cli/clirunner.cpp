#include "clirunner.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <optional>
#include <vector>

#include "cimage.h"
#include "clireport.h"
#include "comparison.h"
#include "conformance.h"
#include "effecthost.h"
#include "effectrunner.h"
#include "htmlreport.h"
#include "sidebyside.h"

namespace Cli {

namespace {

// One build: its library, the host that runs it (none: it runs in this process), its
// name in a comparison ("A", "B"; empty alone) and the buffers it works in, so neither
// build's result can reach the other's input.
struct Build {
    API::EffectLibrary* library;
    API::EffectHost* host;
    QString label;
    std::shared_ptr<Cimage> src;
    std::shared_ptr<Cimage> dst;
};

// The runner itself: the parsed options, the output streams and the exit status so far.
class Runner {
public:
    Runner(const Options& options, const Places& places, QTextStream& out, QTextStream& err)
        : options_(options),
          hostProgram_(places.hostProgram),
          a_(API::EffectLibrary::ForProgram(options.library, places.libraryFolders)),
          b_(API::EffectLibrary::File(options.compare)),
          out_(out),
          err_(err) {
        b_.KeepApartFrom(a_);
    }

    int Run() {
        QJsonArray entries;
        std::vector<API::SpeedFigures> compared;
        std::vector<PictureReport> reported;
        const MachineFacts machine = ReadMachineFacts();
        try {
            settings_ = Settings();
            for (const QString& name : options_.pictures) {
                PictureReport picture;
                picture.name = name;
                RunPicture(picture);
                if (!picture.error.isEmpty()) Report(name + QStringLiteral(": ") + picture.error);
                if (picture.cases.empty() && options_.json)
                    entries.append(CaseJson(settings_, picture, nullptr));
                for (const CaseReport& c : picture.cases) {
                    if (options_.json) entries.append(CaseJson(settings_, picture, &c));
                    else if (picture.error.isEmpty()) PrintCase(out_, settings_, picture, c);
                    if (Comparing() && c.look) {
                        compared.push_back(c.speed.figures);
                        ApplyGates(picture, c);
                    }
                }
                if (!options_.report.isEmpty()) reported.push_back(std::move(picture));
            }
        } catch (const API::EffectLibraryError& e) {
            Report(QString::fromStdString(e.what()));
            return kLibraryNotLoadable;
        }
        std::optional<API::Summary> summary;
        if (compared.size() > 1) summary = API::Summarise(compared, options_.threshold);
        if (options_.json) {
            out_ << QString::fromUtf8(QJsonDocument(DocumentJson(settings_, entries, summary))
                                          .toJson(QJsonDocument::Indented));
        } else if (summary) {
            PrintSummary(out_, settings_, *summary);
        }
        QString reason;
        if (!options_.report.isEmpty() &&
            !WriteHtmlReport(options_.report, settings_, machine, reported, summary, &reason)) {
            Report(options_.report + QStringLiteral(" was not written: ") + reason);
            KeepFirstFailure(kResultNotWritten);
        }
        out_.flush();
        return status_;
    }

private:
    bool Comparing() const { return !options_.compare.isEmpty(); }

    ReportSettings Settings() const {
        ReportSettings s;
        s.libraryA = a_.FilePath();
        if (Comparing()) s.libraryB = b_.FilePath();
        s.lengths = options_.lengths;
        s.runs = options_.runs;
        s.threshold = options_.threshold;
        s.budgetSeconds = options_.budgetSeconds;
        s.failIfSlower = options_.failIfSlower;
        s.blockCalls = API::SideBySideSettings().blockCalls;
        return s;
    }

    // A reason on stderr, at once, so it stands between the lines of the pictures around it.
    void Report(const QString& message) {
        out_.flush();
        err_ << "tessorin-cli: " << message << "\n";
        err_.flush();
    }

    // Records `status` as the exit status unless an earlier failure already set one.
    void KeepFirstFailure(int status) {
        if (status_ == kOk) status_ = status;
    }

    // The gates for scripts: a build whose interval lies wholly above 1 + PCT (the verdict
    // then says slower; a gate that could not decide never fails), and results that differ
    // in any pixel.
    void ApplyGates(const PictureReport& picture, const CaseReport& c) {
        const API::SpeedFigures& f = c.speed.figures;
        const QString where =
            QStringLiteral("%1 at line length %2").arg(picture.name).arg(c.length);
        if (options_.failIfSlower && f.gateAnswer == API::GateAnswer::kFails) {
            Report(QStringLiteral("B is slower than A by more than %1% on %2.")
                       .arg(*options_.failIfSlower)
                       .arg(where));
            KeepFirstFailure(kSlower);
        } else if (options_.failIfSlower && f.gateAnswer == API::GateAnswer::kUndecided) {
            Report(QStringLiteral("the gate at %1% could not decide on %2; a larger --budget "
                                  "may decide it.")
                       .arg(*options_.failIfSlower)
                       .arg(where));
        }
        if (options_.failIfLookChanged && c.look->differing > 0) {
            Report(QStringLiteral("the look changed on %1: %2 of %3 pixels differ.")
                       .arg(where)
                       .arg(c.look->differing)
                       .arg(c.look->pixels));
            KeepFirstFailure(kLookChanged);
        }
    }

    void RunPicture(PictureReport& picture) {
        auto src = std::make_shared<Cimage>();
        QString reason;
        if (!src->LoadPictureFromFile(picture.name, &reason)) {
            picture.error = QStringLiteral("the picture was not opened: %1").arg(reason);
            KeepFirstFailure(kPictureNotOpened);
            return;
        }
        picture.width = src->Width();
        picture.height = src->Height();
        if (Comparing()) return ComparePicture(std::move(src), picture);

        // The destination starts as a copy of the source, as the window gives it.
        Build build{&a_, Host(a_, hostA_), {}, src, src->Clone()};
        if (build.dst->Pointer() == nullptr) return NoMemory(picture);
        for (int length : options_.lengths) {
            CaseReport& c = picture.cases.emplace_back();
            c.length = length;
            for (int k = 0; k < options_.runs.value_or(1); ++k) {
                const std::optional<API::TimeValue> t = RunOnce(build, length, {}, picture);
                if (!t) return KeepFirstFailure(picture.failure ? kEffectCrashed : kEffectFailed);
                c.a.push_back(*t);
                if (!options_.json) {
                    out_ << API::ElapsedCaption(*t, QStringLiteral(".")) << "\n";
                    out_.flush();
                }
            }
        }
        WriteOutput(*build.dst);
    }

    // The host that runs `library`, made at its first use (none when the builds run in
    // this process). Throws EffectLibraryError when the library's file is not there.
    API::EffectHost* Host(API::EffectLibrary& library, std::unique_ptr<API::EffectHost>& host) {
        if (hostProgram_.isEmpty()) return nullptr;
        if (!host) {
            host = std::make_unique<API::EffectHost>(library.ExistingFile(), hostProgram_);
            host->SetLimit(options_.effectTimeout);
        }
        return host.get();
    }

    // One run of `build`: its time, or none with the reason in `picture` when the effect
    // failed, or crashed, hung or ended its process (then `picture.failure` says how).
    // Throws EffectLibraryError when the build cannot be loaded or its host not started.
    static std::optional<API::TimeValue> RunOnce(Build& build, int32_t length, const QString& which,
                                                 PictureReport& picture) {
        API::EffectRun run;
        if (build.host != nullptr) {
            const API::HostRun hosted = build.host->Run(*build.src, *build.dst, length);
            if (hosted.failure == API::HostFailure::kNotLoaded ||
                hosted.failure == API::HostFailure::kNoHost)
                throw API::EffectLibraryError(hosted.reason.toStdString());
            if (hosted.Failed()) {
                // "the effect in B (new.so) crashed with signal 11 (...) at line length 13"
                picture.error = QStringLiteral("the effect%1 %2").arg(which, hosted.reason);
                picture.failure = hosted;
                picture.failedBuild = build.label;
                return std::nullopt;
            }
            run.status = hosted.status;
            run.elapsed = hosted.Elapsed();
        } else {
            run = API::RunEffect(*build.library, *build.src, *build.dst, length);
        }
        if (run.status != CORVEXA_OK) {
            picture.error = QStringLiteral("the effect failed%1: %2")
                                .arg(which, API::EffectStatusReason(run.status));
            return std::nullopt;
        }
        return run.elapsed;
    }

    // A and B on the same picture at every length, measured side by side.
    void ComparePicture(std::shared_ptr<Cimage> src, PictureReport& picture) {
        // Each build reads its own copy of the same bytes, made the same way for both, and
        // writes a fresh buffer of its own.
        Build a{&a_, Host(a_, hostA_), QStringLiteral("A"), src->Clone(),
                std::make_shared<Cimage>()};
        Build b{&b_, Host(b_, hostB_), QStringLiteral("B"), src->Clone(),
                std::make_shared<Cimage>()};
        src.reset();
        for (Build* build : {&a, &b}) {
            if (build->src->Pointer() == nullptr ||
                !build->dst->CreateNewImage(picture.width, picture.height))
                return NoMemory(picture);
        }
        const QString inA = QStringLiteral(" in A (%1)").arg(a_.FilePath());
        const QString inB = QStringLiteral(" in B (%1)").arg(b_.FilePath());
        API::SideBySideSettings settings;
        settings.runs = options_.runs;
        settings.budget = API::TimeValue(options_.budgetSeconds * 1000 * API::kTimeUnitsPerMs);
        settings.threshold = options_.threshold;
        if (options_.failIfSlower) settings.gate = 1 + *options_.failIfSlower / 100;
        API::MeasureHooks hooks;
        if (a.host != nullptr && b.host != nullptr) {
            // The effect's threads live in the hosts: their waits for a core are the ones
            // that spoil a block.
            hooks.counters = [&] {
                std::vector<pid_t> hosts;
                for (const API::EffectHost* host : {a.host, b.host})
                    if (host->ProcessId() > 0) hosts.push_back(pid_t(host->ProcessId()));
                return API::ReadKernelCounters(hosts);
            };
        }
        for (int length : options_.lengths) {
            CaseReport c;
            c.length = length;
            c.speed = API::MeasureSideBySide(
                settings,
                [&](int which) {
                    return which == 0 ? RunOnce(a, length, inA, picture)
                                      : RunOnce(b, length, inB, picture);
                },
                hooks);
            if (c.speed.failed)
                return KeepFirstFailure(picture.failure ? kEffectCrashed : kEffectFailed);
            for (const API::TimedBlock& block : c.speed.blocks)
                for (API::TimeValue t : block.Counted())
                    (block.build == 0 ? c.a : c.b).push_back(t);
            c.look = API::CompareLooks(*a.dst, *b.dst);
            picture.cases.push_back(std::move(c));
        }
        if (!options_.report.isEmpty()) {
            picture.source = API::ImageOf(*a.src);
            picture.resultA = API::ImageOf(*a.dst);
            picture.resultB = API::ImageOf(*b.dst);
            picture.difference = API::DifferenceImage(*a.dst, *b.dst);
            picture.mostDifferent = API::MostDifferentRegion(*a.dst, *b.dst, 160);
        }
        QString reason;
        if (!options_.diff.isEmpty() &&
            !API::WriteDifferencePicture(*a.dst, *b.dst, options_.diff, &reason)) {
            Report(options_.diff + QStringLiteral(" was not written: ") + reason);
            KeepFirstFailure(kResultNotWritten);
        }
        WriteOutput(*a.dst);
    }

    void NoMemory(PictureReport& picture) {
        picture.error = QStringLiteral("there is not enough memory for the results.");
        KeepFirstFailure(kPictureNotOpened);
    }

    void WriteOutput(const Cimage& result) {
        QString reason;
        if (!options_.output.isEmpty() && !result.SavePictureToFile(options_.output, &reason)) {
            Report(options_.output + QStringLiteral(" was not written: ") + reason);
            KeepFirstFailure(kResultNotWritten);
        }
    }

    const Options& options_;
    const QString hostProgram_;
    API::EffectLibrary a_;
    API::EffectLibrary b_;
    // The hosts of A and B, kept from picture to picture; a host that crashed or hung is
    // started anew at its build's next run.
    std::unique_ptr<API::EffectHost> hostA_;
    std::unique_ptr<API::EffectHost> hostB_;
    QTextStream& out_;
    QTextStream& err_;
    ReportSettings settings_;
    int status_ = kOk;
};

}  // namespace

int Run(const QStringList& arguments, const Places& places, QTextStream& out, QTextStream& err) {
    const QStringList& libraryFolders = places.libraryFolders;
    Options options;
    QString message;
    if (!Parse(arguments, options, message)) {
        err << "tessorin-cli: " << message << "\n" << UsageLine() << "\n";
        return kUsage;
    }
    if (options.help) {
        out << HelpText();
        return kOk;
    }
    if (options.check) {
        const QString file =
            API::EffectLibrary::ForProgram(options.library, libraryFolders).FilePath();
        if (file.isEmpty() || !QFileInfo(file).isFile()) {
            err << "tessorin-cli: no effect library to check at "
                << (file.isEmpty() ? libraryFolders.join(QStringLiteral(", ")) : file) << "\n";
            return kLibraryNotLoadable;
        }
        return RunConformance(file, kCheckTimeoutMs, out) ? kOk : kContractBroken;
    }
    return Runner(options, places, out, err).Run();
}

}  // namespace Cli
