// The elapsed-time caption, one run of the real effect library through the runner, and
// how the library is looked for.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "effectrunner.h"
#include "standin.h"

namespace {

struct CaptionCase {
    API::TimeValue elapsed;
    const char* separator;
    const char* caption;
};

class CaptionTable : public ::testing::TestWithParam<CaptionCase> {};

// Each case holds a time in ten-thousandths of a millisecond and the decimal separator to use. The
// caption shows the milliseconds with trailing fractional zeros dropped: 125'000 becomes 12.5 and
// 160'000 becomes 16.
TEST_P(CaptionTable, PlainDecimalWithoutTrailingZeros) {
    const CaptionCase c = GetParam();
    EXPECT_EQ(API::ElapsedCaption(c.elapsed, QString::fromUtf8(c.separator)),
              QString::fromUtf8(c.caption));
}

// The separator is taken from the case, not from the locale. For example, 1'234'567'890'120 units
// divided by 10'000 gives 123456789.012 ms, written with a comma. INT64_MIN has no positive
// counterpart in 64 bits, yet its caption is still exact down to the last digit.
INSTANTIATE_TEST_SUITE_P(
    Times, CaptionTable,
    ::testing::Values(CaptionCase{351'234, ".", "算法用时 35.1234 ms"},
                      CaptionCase{125'000, ".", "算法用时 12.5 ms"},
                      CaptionCase{160'000, ".", "算法用时 16 ms"},
                      CaptionCase{625, ".", "算法用时 0.0625 ms"},
                      CaptionCase{0, ".", "算法用时 0 ms"},
                      CaptionCase{-25'000, ".", "算法用时 -2.5 ms"},
                      CaptionCase{-625, ".", "算法用时 -0.0625 ms"},
                      CaptionCase{123'456'789'0120, ",", "算法用时 123456789,012 ms"},
                      CaptionCase{INT64_MIN, ".", "算法用时 -922337203685477.5808 ms"}));

struct StatusCase {
    int32_t status;
    const char* reason;
};

class StatusWordsTable : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusWordsTable, NamesTheStatusInWordsWithItsNumber) {
    const StatusCase c = GetParam();
    EXPECT_EQ(API::EffectStatusReason(c.status).toStdString(), c.reason);
}

// A status outside the documented ones gets the generic words, whether it lies below the lowest
// error (-12) or above success (1). The number is still appended in brackets.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusWordsTable,
    ::testing::Values(
        StatusCase{CORVEXA_ERR_OUT_OF_MEMORY, "scratch memory could not be obtained (status -10)"},
        StatusCase{CORVEXA_ERR_SIZE, "the picture size was not accepted (status -3)"},
        StatusCase{CORVEXA_ERR_INTERNAL, "an internal failure in the effect (status -11)"},
        StatusCase{-12, "a status the effect library does not document (status -12)"},
        StatusCase{1, "a status the effect library does not document (status 1)"}));

// The list of seen words starts with the words for an undocumented status. So the check fails if
// any documented status from CORVEXA_OK down to CORVEXA_ERR_INTERNAL falls back to the generic
// text, or if two statuses share the same words.
TEST(StatusWords, EveryStatusOfTheHeaderHasWordsOfItsOwn) {
    QStringList seen{API::EffectStatusWords(-12345)};
    for (int32_t status = CORVEXA_OK; status >= CORVEXA_ERR_INTERNAL; --status) {
        const QString words = API::EffectStatusWords(status);
        EXPECT_FALSE(seen.contains(words)) << status << ": " << words.toStdString();
        seen << words;
    }
}

QString BinDir() { return QStringLiteral(TESSORIN_BIN_DIR); }

// With 33 pixels of 3 bytes, each row holds 99 bytes of pixels. Index Stride()-1 is the last byte
// of row 0, which the test treats as padding. It must keep its 7 while the first pixel byte
// changes.
TEST(EffectRunner, RunsTheLibraryOverTheSourceIntoTheTarget) {
    API::EffectLibrary library({BinDir()});
    Cimage src, dst;
    ASSERT_TRUE(src.CreateNewImage(33, 17));
    ASSERT_TRUE(dst.CreateNewImage(33, 17));
    std::fill(src.PixelBytes().begin(), src.PixelBytes().end(), uint8_t{120});
    std::fill(dst.PixelBytes().begin(), dst.PixelBytes().end(), uint8_t{7});

    const API::EffectRun run = API::RunEffect(library, src, dst, 8);
    EXPECT_TRUE(run.called);
    EXPECT_EQ(run.status, CORVEXA_OK);
    EXPECT_GE(run.elapsed, 0);
    EXPECT_NE(dst.Pointer()[0], 7);
    EXPECT_EQ(dst.Pointer()[dst.Stride() - 1], 7) << "row padding must stay";
}

// The cases are: a source with no picture, a target with no picture, and a 4x4 target for an 8x8
// source. Each is refused before the library is called.
TEST(EffectRunner, SkipsWithoutSourcePictureOrUsableTarget) {
    API::EffectLibrary library({BinDir()});
    Cimage empty, src, small, dst;
    ASSERT_TRUE(src.CreateNewImage(8, 8));
    ASSERT_TRUE(small.CreateNewImage(4, 4));
    EXPECT_FALSE(API::RunEffect(library, empty, dst, 8).called);
    EXPECT_FALSE(API::RunEffect(library, src, empty, 8).called);
    EXPECT_FALSE(API::RunEffect(library, src, small, 8).called);
}

// Runs the effect once on a small picture and returns the loading error's text, or an
// empty string when the run went through.
QString RunOnce(API::EffectLibrary& library) {
    // A loading failure comes out of RunEffect as an EffectLibraryError, so the empty string means
    // success. The "no memory" text keeps a failed picture allocation from being mistaken for a
    // successful run.
    Cimage src, dst;
    if (!src.CreateNewImage(8, 8) || !dst.CreateNewImage(8, 8)) return QStringLiteral("no memory");
    try {
        API::RunEffect(library, src, dst, 8);
    } catch (const API::EffectLibraryError& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

// The empty first folder is passed over. The copy in the second folder is chosen even though the
// bin folder after it also holds the file.
TEST(EffectLibraryLookup, UsesTheFirstFolderThatHoldsTheFile) {
    QTemporaryDir empty, copy;
    const QString copied = copy.filePath(API::EffectLibrary::FileName());
    ASSERT_TRUE(QFile::copy(BinDir() + QStringLiteral("/libcorvexa.so"), copied));
    API::EffectLibrary library({empty.path(), copy.path(), BinDir()});
    EXPECT_EQ(library.FilePath(), copied);
    EXPECT_EQ(RunOnce(library), QString());
}

// When no folder holds the file, FilePath stays empty. The error raised on the first run lists the
// file name and each folder that was searched.
TEST(EffectLibraryLookup, MissingLibraryNamesTheFileAndEveryFolderLookedIn) {
    QTemporaryDir first, second;
    API::EffectLibrary library({first.path(), second.path()});
    EXPECT_EQ(library.FilePath(), QString());
    const QString what = RunOnce(library);
    EXPECT_TRUE(what.contains(QStringLiteral("libcorvexa.so"))) << what.toStdString();
    EXPECT_TRUE(what.contains(first.path())) << what.toStdString();
    EXPECT_TRUE(what.contains(second.path())) << what.toStdString();
}

TEST(EffectLibraryLookup, DamagedFileIsReportedRatherThanPassedOver) {
    // A good library later in the list must not hide the damaged one that comes first.
    QTemporaryDir damaged;
    QFile file(damaged.filePath(API::EffectLibrary::FileName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared library");
    file.close();
    // The lookup stops at the first folder that holds a file of that name, whether or not it
    // loads. The error therefore names the damaged file and never mentions the bin folder.
    API::EffectLibrary library({damaged.path(), BinDir()});
    const QString what = RunOnce(library);
    EXPECT_TRUE(what.contains(file.fileName())) << what.toStdString();
    EXPECT_FALSE(what.contains(BinDir())) << what.toStdString();
}

struct ChoiceCase {
    const char* name;
    const char* chosen;       // the --library option
    const char* environment;  // TESSORIN_LIBRARY, nullptr for unset
    const char* expected;     // FilePath(); "{bin}" for the lookup's find
};

class LibraryChoice : public ::testing::TestWithParam<ChoiceCase> {};

// The variable is set only for the duration of ForProgram and cleared right after, so it cannot
// reach other tests. The "empty_variable" case shows an empty value counts as unset.
TEST_P(LibraryChoice, OptionThenEnvironmentThenTheFolders) {
    const ChoiceCase c = GetParam();
    if (c.environment) qputenv(API::EffectLibrary::kEnvironmentVariable, c.environment);
    else qunsetenv(API::EffectLibrary::kEnvironmentVariable);
    const API::EffectLibrary library =
        API::EffectLibrary::ForProgram(QString::fromUtf8(c.chosen), {BinDir()});
    qunsetenv(API::EffectLibrary::kEnvironmentVariable);
    EXPECT_EQ(library.FilePath(),
              QString::fromUtf8(c.expected).replace(QStringLiteral("{bin}"), BinDir()));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, LibraryChoice,
    ::testing::Values(ChoiceCase{"folders", "", nullptr, "{bin}/libcorvexa.so"},
                      ChoiceCase{"empty_variable", "", "", "{bin}/libcorvexa.so"},
                      ChoiceCase{"variable", "", "/opt/b.so", "/opt/b.so"},
                      ChoiceCase{"option", "/opt/a.so", nullptr, "/opt/a.so"},
                      ChoiceCase{"option_over_variable", "/opt/a.so", "/opt/b.so", "/opt/a.so"}),
    [](const auto& info) { return std::string(info.param.name); });

// File takes the exact path, so a name other than the lookup's file name still loads. A missing
// path is reported with the path and "no such file".
TEST(EffectLibraryFile, LoadsExactlyTheNamedFileOrNamesItWhenMissing) {
    QTemporaryDir dir;
    const QString renamed = dir.filePath(QStringLiteral("my-build.so"));
    ASSERT_TRUE(QFile::copy(BinDir() + QStringLiteral("/libcorvexa.so"), renamed));
    API::EffectLibrary library = API::EffectLibrary::File(renamed);
    EXPECT_EQ(RunOnce(library), QString());

    const QString missing = dir.filePath(QStringLiteral("none.so"));
    API::EffectLibrary absent = API::EffectLibrary::File(missing);
    const QString what = RunOnce(absent);
    EXPECT_TRUE(what.contains(missing) && what.contains(QStringLiteral("no such file")))
        << what.toStdString();
}

// Runs `library` once over a small picture and returns the effect's status.
int32_t StatusOfOneRun(API::EffectLibrary& library) {
    // INT32_MIN marks a failed picture allocation, keeping it apart from any status the effect
    // returns.
    Cimage src, dst;
    if (!src.CreateNewImage(4, 4) || !dst.CreateNewImage(4, 4)) return INT32_MIN;
    return API::RunEffect(library, src, dst, 8).status;
}

// Two builds compared side by side must not share state (scratch memory, threads, caches):
// each file is an instance of its own, and so is one file loaded for both.
TEST(EffectLibraryInstances, TwoFilesAreTwoInstances) {
    // The same build is copied into two folders. Different entry point addresses show that each
    // file was loaded as its own instance, and both still run.
    QTemporaryDir first, second;
    for (const QTemporaryDir* dir : {&first, &second})
        ASSERT_TRUE(QFile::copy(BinDir() + QStringLiteral("/libcorvexa.so"),
                                dir->filePath(API::EffectLibrary::FileName())));
    API::EffectLibrary a({first.path()}), b({second.path()});
    EXPECT_NE(a.EntryPoint(), b.EntryPoint());
    EXPECT_EQ(StatusOfOneRun(a), CORVEXA_OK);
    EXPECT_EQ(StatusOfOneRun(b), CORVEXA_OK);
}

TEST(EffectLibraryInstances, OneFileKeptApartIsAnInstanceOfItsOwn) {
    const QString file = kStandInCopyDir + QStringLiteral("/libcorvexa.so");
    API::EffectLibrary a = API::EffectLibrary::File(file);
    API::EffectLibrary b = API::EffectLibrary::File(file);
    b.KeepApartFrom(a);
    ASSERT_EQ(StatusOfOneRun(a), CORVEXA_OK);
    // The status is chosen in the instance the file name leads to, which is a's.
    ASSERT_TRUE(SetStandInStatus(kStandInCopyDir, CORVEXA_ERR_INTERNAL));
    EXPECT_EQ(StatusOfOneRun(a), CORVEXA_ERR_INTERNAL);
    EXPECT_EQ(StatusOfOneRun(b), CORVEXA_OK);
    SetStandInStatus(kStandInCopyDir, CORVEXA_OK);

    API::EffectLibrary shared = API::EffectLibrary::File(file);
    EXPECT_EQ(shared.EntryPoint(), a.EntryPoint()) << "without KeepApartFrom one instance";
}

}  // namespace
