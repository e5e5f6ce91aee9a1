// The real program started as a child process, beside an effect library that is missing
// or wrong: it reports what it looked for and where, and exits with status 1.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {

struct LibraryCase {
    const char* name;
    // Puts what stands for libcorvexa.so into the program's folder (or nothing).
    std::function<void(const QDir& folder)> prepare;
    QStringList reportParts;  // pieces of the error report; "{folder}" is the program's folder
};

class WrongLibrary : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(WrongLibrary, ReportsWhatWasLookedForAndExitsWithStatus1) {
    const LibraryCase c = GetParam();
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("tessorin"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESSORIN_BIN_DIR "/tessorin"), program));
    c.prepare(QDir(folder.path()));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TESSORIN_DISMISS_MESSAGES"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(60'000)) << "the program did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QString report = QString::fromUtf8(process.readAllStandardError());
    for (QString part : c.reportParts) {
        part.replace(QStringLiteral("{folder}"), folder.path());
        EXPECT_TRUE(report.contains(part)) << "missing \"" << part.toStdString() << "\" in:\n"
                                           << report.toStdString();
    }
}

void PutFile(const QDir& folder, const QByteArray& bytes) {
    QFile file(folder.filePath(QStringLiteral("libcorvexa.so")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Effect, WrongLibrary,
    ::testing::Values(
        LibraryCase{"missing", [](const QDir&) {}, {"libcorvexa.so", "was not found", "{folder}"}},
        LibraryCase{"not_a_library",
                    [](const QDir& f) { PutFile(f, "this is not a shared library\n"); },
                    {"libcorvexa.so", "could not be loaded", "{folder}"}},
        LibraryCase{"empty_file", [](const QDir& f) { PutFile(f, {}); },
                    {"libcorvexa.so", "could not be loaded", "{folder}"}},
        LibraryCase{"library_without_the_entry_point",
                    [](const QDir& f) {
                        ASSERT_TRUE(QFile::copy(QStringLiteral(NO_ENTRY_DIR "/libcorvexa.so"),
                                                f.filePath(QStringLiteral("libcorvexa.so"))));
                    },
                    {"{folder}/libcorvexa.so", "does not export the entry point PencilDrawing"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
