// The dialog filter list, the save name rule and the save dialog's replace question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "filedialogs.h"

namespace {

struct FilterCase {
    const char* filter;
    QStringList expected;
};

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, PairsBecomeNameFilters) {
    EXPECT_EQ(API::DialogFilters(QString::fromUtf8(GetParam().filter)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterTable,
    ::testing::Values(
        FilterCase{
            "All Suppported Images |*.bmp;*.jpg;|BMP Images|*.bmp|JPG Images|*.jpg",
            {"All Suppported Images (*.bmp *.jpg)", "BMP Images (*.bmp)", "JPG Images (*.jpg)"}},
        FilterCase{"Png Images|*.Png", {"Png Images (*.Png)"}},
        FilterCase{"图像|*.png", {"图像 (*.png)"}}, FilterCase{"Everything", {"Everything (*)"}},
        FilterCase{"A|*.a||", {"A (*.a)"}}, FilterCase{"", {}}));

struct NameCase {
    const char* chosen;
    const char* written;
};

class SaveNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(SaveNameTable, PngAppendedUnlessPresent) {
    EXPECT_EQ(API::PngSaveName(QString::fromUtf8(GetParam().chosen)),
              QString::fromUtf8(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Names, SaveNameTable,
                         ::testing::Values(NameCase{"/d/result", "/d/result.png"},
                                           NameCase{"/d/result.png", "/d/result.png"},
                                           NameCase{"/d/RESULT.PNG", "/d/RESULT.PNG"},
                                           NameCase{"/d/picture.jpg", "/d/picture.jpg.png"},
                                           NameCase{"/d/结果 1", "/d/结果 1.png"},
                                           NameCase{"/d/a.png.bak", "/d/a.png.bak.png"}));

// The replace question is asked about the file that will be written, and "no" keeps the
// dialog open. The dialog is driven without its modal loop; the question is scripted.
struct SaveDialogCase {
    const char* typed;
    const char* existing;  // a file present in the folder, or empty
    bool answer;
    const char* asked;  // the file asked about, or empty when nothing is asked
    bool accepted;
};

class SaveDialogTable : public ::testing::TestWithParam<SaveDialogCase> {};

TEST_P(SaveDialogTable, AsksAboutTheFileWritten) {
    const SaveDialogCase c = GetParam();
    QTemporaryDir dir;
    if (*c.existing) {
        QFile f(dir.filePath(QString::fromUtf8(c.existing)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList asked;
    API::SaveFileDialog dialog(nullptr, QStringLiteral("保存图像"),
                               API::DialogFilters("Png Images|*.Png"), dir.path(), API::PngSaveName,
                               [&](QWidget*, const QString& path) {
                                   asked << QFileInfo(path).fileName();
                                   return c.answer;
                               });
    dialog.selectFile(dir.filePath(QString::fromUtf8(c.typed)));
    dialog.accept();
    EXPECT_EQ(asked, *c.asked ? QStringList{QString::fromUtf8(c.asked)} : QStringList{});
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("保存图像"));
}

INSTANTIATE_TEST_SUITE_P(
    Replace, SaveDialogTable,
    ::testing::Values(SaveDialogCase{"result", "", true, "", true},
                      SaveDialogCase{"result", "result.png", false, "result.png", false},
                      SaveDialogCase{"result", "result.png", true, "result.png", true},
                      SaveDialogCase{"result.png", "result.png", true, "result.png", true},
                      SaveDialogCase{"picture.jpg", "picture.jpg", true, "", true},
                      SaveDialogCase{"picture.jpg", "picture.jpg.png", false, "picture.jpg.png",
                                     false}));

// The real dialog opens with the suggested name in its name field, in the folder given.
TEST(SaveDialog, OpensWithTheSuggestedName) {
    QTemporaryDir dir;
    QStringList selected;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        selected = dialog->selectedFiles();
        dialog->reject();
    });
    EXPECT_EQ(API::ShowSaveDialog(nullptr, QStringLiteral("Png Images|*.Png"),
                                  QStringLiteral("保存图像"), nullptr, dir.path(), API::PngSaveName,
                                  API::AskReplace, QStringLiteral("photo-pencil")),
              QString());
    EXPECT_EQ(selected, QStringList{dir.filePath(QStringLiteral("photo-pencil"))});
}

}  // namespace

int main(int argc, char** argv) {
    // Test discovery runs the program without the offscreen setting of the test runs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
