// The open and save commands and dropping a file on the window, with real widgets, real
// files and scripted dialogs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <string>

#include "frmtest.h"
#include "frmtestprobe.h"
#include "hostilefiles.h"
#include "recording.h"
#include "scripteddialogs.h"

namespace {

// The headline expected for a file that exists but is not opened as a picture; the open failures
// below expect it for every case whose name does not start with "missing".
const QString kUnsupported = QStringLiteral("不支持的图像格式。");
// The headline for a file that is not there (the tests run in English).
const QString kNotFound = QStringLiteral("The picture file was not found.");

// A w x h picture with a distinct colour in each corner, written in `format`.
QString WritePicture(const QString& path, int w, int h, const char* format) {
    // Every pixel gets one colour, then the top-left corner is set to red and the bottom-right to
    // blue, so a read with the wrong channel order or a flipped row order shows up in the corner
    // checks.
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(QColor(40, 80, 120));
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(w - 1, h - 1, QColor(0, 0, 255));
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions that return
    // void, and this helper returns the path.
    EXPECT_TRUE(image.save(path, format));
    return path;
}

// Writes the bytes as given, including none; the QFile closes when it leaves scope at the return,
// so the file is complete on disk before the caller uses the path.
QString WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Each test gets its own temporary folder, a window built over the recording effect and sharing
// `dialogs_`, and a probe into that window; the window has already loaded, been shown and run the
// effect once at start-up.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what earlier tests recorded, so the start-up run of this window is call number
        // one.
        ResetRecorded();
        ASSERT_TRUE(folder_.isValid());
        window_ = std::make_unique<FrmTest>(QStringList{kRecordingDir}, dialogs_);
        probe_ = std::make_unique<FrmTestProbe>(*window_);
        ASSERT_TRUE(window_->Load());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        // The probe holds a reference to the window, so it goes first.
        probe_.reset();
        window_.reset();
    }
    QString Path(const QString& name) const { return QDir(folder_.path()).filePath(name); }
    void ClickOpen() { QTest::mouseClick(Button("CmdOpen"), Qt::LeftButton); }
    void ClickSave() { QTest::mouseClick(Button("CmdSave"), Qt::LeftButton); }
    QPushButton* Button(const char* name) {
        return window_->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Declared before the window, so it is removed last, after everything that may still hold
    // files in it.
    QTemporaryDir folder_;
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<FrmTest> window_;
    std::unique_ptr<FrmTestProbe> probe_;
};

TEST_F(Commands, OpenShowsTheDialogAndCancelChangesNothing) {
    const auto src = probe_->SrcImage();
    const auto dst = probe_->DstImage();
    const QString caption = window_->windowTitle();
    // No answer is queued, so the scripted dialog acts as a cancel, as the test name says.
    ClickOpen();
    ASSERT_EQ(dialogs_->openCalls.size(), 1u);
    EXPECT_EQ(dialogs_->openCalls[0].title, QStringLiteral("选择图像"));
    // The raw pipe-separated list the window passes to the dialog, before it is split into name
    // filters.
    EXPECT_EQ(
        dialogs_->openCalls[0].filter,
        QStringLiteral("All Suppported Images |*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;|BMP Images|*.bmp|"
                       "JPG Images|*.jpg;*.jpeg;*.jpe;*.jfif"));
    EXPECT_EQ(probe_->SrcImage(), src);
    EXPECT_EQ(probe_->DstImage(), dst);
    EXPECT_EQ(window_->windowTitle(), caption);
    EXPECT_EQ(Recorded().size(), 1u) << "only the start-up run";
    EXPECT_TRUE(dialogs_->messages.empty());
}

TEST_F(Commands, OpenedPictureReplacesBothAndIsProcessedAndDrawn) {
    // A name with a space and non-ASCII letters, and an odd width, so both path handling and row
    // padding are exercised.
    dialogs_->openAnswers.push_back(
        WritePicture(Path(QStringLiteral("wide 图片.bmp")), 1001, 5, "BMP"));
    ClickOpen();

    ASSERT_TRUE(dialogs_->messages.empty());
    const Cimage& src = *probe_->SrcImage();
    const Cimage& dst = *probe_->DstImage();
    EXPECT_EQ(src.Width(), 1001);
    EXPECT_EQ(src.Height(), 5);
    EXPECT_EQ(dst.Width(), 1001);
    EXPECT_EQ(dst.Height(), 5);
    EXPECT_EQ(src.Pointer()[2], 255) << "red top-left corner, BGR order";

    const std::vector<RecordedCall> calls = Recorded();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].src.Width, 1001);
    // 1001 three-byte pixels take 3003 bytes; rows are expected to be padded up to the next
    // multiple of 4, giving 3004.
    EXPECT_EQ(calls[1].src.Stride, 3004);
    // The effect works on the window's own buffers: the recorded pointers are those of the shown
    // images.
    EXPECT_EQ(calls[1].src.Pointer, src.Pointer());
    EXPECT_EQ(calls[1].dst.Pointer, dst.Pointer());
    EXPECT_TRUE(window_->windowTitle().startsWith(QStringLiteral("算法用时 ")));
    // Laid out anew at 1:1 for the new size, the result drawn into its view.
    EXPECT_EQ(probe_->PicSrc()->size(), QSize(1001, 5));
    EXPECT_EQ(probe_->PicDst()->size(), QSize(1001, 5));
    // Byte 2 of a BGR pixel is red; 0xA5 is the recording effect's red value.
    EXPECT_EQ(probe_->PicDst()->Surface()->Row(0)[2], 0xA5);
}

struct BadFile {
    std::string name;  // a name starting with "missing" means the file is not created
    std::function<QByteArray()> bytes;
};

class OpenFailure : public Commands, public ::testing::WithParamInterface<BadFile> {};

TEST_P(OpenFailure, ShowsTheMessageAndKeepsPicturesCaptionAndDisplay) {
    const BadFile& bad = GetParam();
    const QString path = Path(QString::fromStdString(bad.name));
    // The file name decides the case: names starting with "missing" get no file.
    const bool missing = QString::fromStdString(bad.name).startsWith(QStringLiteral("missing"));
    if (!missing) WriteBytes(path, bad.bytes());

    const auto src = probe_->SrcImage();
    const auto dst = probe_->DstImage();
    // The bytes are copied because comparing shared pointers alone would not catch a failed load
    // that wrote into the existing images.
    const std::vector<uint8_t> srcBytes(src->PixelBytes().begin(), src->PixelBytes().end());
    const std::vector<uint8_t> dstBytes(dst->PixelBytes().begin(), dst->PixelBytes().end());
    const QString caption = window_->windowTitle();
    const QRect srcView = probe_->PicSrc()->geometry();
    // A copy of the result view's surface, to prove the failure draws nothing into it.
    const std::vector<uint8_t> shown(
        probe_->PicDst()->Surface()->Bits(),
        probe_->PicDst()->Surface()->Bits() + probe_->PicDst()->Surface()->ByteSize());

    dialogs_->openAnswers.push_back(path);
    ClickOpen();

    ASSERT_EQ(dialogs_->messages.size(), 1u);
    EXPECT_EQ(dialogs_->messages[0].text, missing ? kNotFound : kUnsupported);
    EXPECT_EQ(dialogs_->messages[0].caption, QStringLiteral("Tessorin"));
    EXPECT_EQ(dialogs_->messages[0].icon, QMessageBox::Critical);
    // The file on one line, the reason on the next, without the path again.
    const QStringList lines = dialogs_->messages[0].details.split(QLatin1Char('\n'));
    // Exactly two lines: an extra line, or a reason joined to the path, fails here.
    ASSERT_EQ(lines.size(), 2) << dialogs_->messages[0].details.toStdString();
    EXPECT_EQ(lines[0], path);
    EXPECT_FALSE(lines[1].isEmpty());
    // The reason must not repeat the folder's path, which is already on the first line.
    EXPECT_FALSE(lines[1].contains(folder_.path())) << lines[1].toStdString();
    EXPECT_EQ(probe_->SrcImage(), src);
    EXPECT_EQ(probe_->DstImage(), dst);
    EXPECT_TRUE(std::equal(srcBytes.begin(), srcBytes.end(), src->PixelBytes().begin()));
    EXPECT_TRUE(std::equal(dstBytes.begin(), dstBytes.end(), dst->PixelBytes().begin()));
    EXPECT_EQ(window_->windowTitle(), caption);
    EXPECT_EQ(probe_->PicSrc()->geometry(), srcView);
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), probe_->PicDst()->Surface()->Bits()));
    EXPECT_EQ(Recorded().size(), 1u) << "the effect does not run";
}

// Text under a picture extension, an empty file, a file of a few bytes, a missing file, and a file
// under a missing folder.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenFailure,
    ::testing::Values(
        BadFile{"notes.jpg", [] { return QByteArray("just some text, not a picture\n"); }},
        BadFile{"empty.bmp", [] { return QByteArray(); }},
        BadFile{"cut.jpg", [] { return QByteArray::fromHex("FFD8FFE000104A46494600"); }},
        BadFile{"missing.jpg", [] { return QByteArray(); }},
        BadFile{"missing/photo.jpg", [] { return QByteArray(); }}));

// Turns the shared hostile-file list into this fixture's parameters, keeping each name and its
// byte source.
std::vector<BadFile> Hostile() {
    std::vector<BadFile> files;
    for (const HostileFile& f : HostileFiles()) files.push_back({f.name, f.bytes});
    return files;
}

// Every hostile file the loader's tests refuse, through the open command.
INSTANTIATE_TEST_SUITE_P(Hostile, OpenFailure, ::testing::ValuesIn(Hostile()),
                         [](const auto& info) { return info.param.name; });

TEST_F(Commands, OpenAfterAFailedOpenWorks) {
    // A bad file then a good one, queued in order: the first click reports one error and the
    // second must still open, with two effect runs in all (start-up plus the good picture).
    dialogs_->openAnswers.push_back(WriteBytes(Path(QStringLiteral("bad.bmp")), "BM nonsense"));
    dialogs_->openAnswers.push_back(WritePicture(Path(QStringLiteral("good.jpg")), 64, 48, "JPEG"));
    ClickOpen();
    ClickOpen();
    ASSERT_EQ(dialogs_->messages.size(), 1u);
    EXPECT_EQ(probe_->SrcImage()->Width(), 64);
    EXPECT_EQ(probe_->DstImage()->Height(), 48);
    EXPECT_EQ(Recorded().size(), 2u);
}

TEST_F(Commands, DroppedFileOpensLikeTheOpenCommand) {
    const QString path = WritePicture(Path(QStringLiteral("dropped.png")), 30, 20, "PNG");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The enter is accepted first, as a drop is only sent after that.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &drop);
    // The drop is answered first; the file opens afterwards, from the event queue.
    EXPECT_TRUE(drop.isAccepted());
    // Still the start-up picture's 800 width and one run: the open waits for the event loop.
    EXPECT_EQ(probe_->SrcImage()->Width(), 800);
    EXPECT_EQ(Recorded().size(), 1u);
    QCoreApplication::processEvents();

    EXPECT_TRUE(dialogs_->openCalls.empty()) << "no dialog for a drop";
    EXPECT_EQ(probe_->SrcImage()->Width(), 30);
    EXPECT_EQ(probe_->DstImage()->Width(), 30);
    EXPECT_EQ(Recorded().size(), 2u);

    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // Data with text and no file URLs is refused at the enter.
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

struct SaveName {
    const char* chosen;
    const char* written;
};

class SaveNaming : public Commands, public ::testing::WithParamInterface<SaveName> {};

TEST_P(SaveNaming, WritesThePngUnderTheChosenNameWithPngAddedOnlyWhenMissing) {
    const SaveName c = GetParam();
    dialogs_->saveAnswers.push_back(Path(QString::fromUtf8(c.chosen)));
    ClickSave();

    ASSERT_EQ(dialogs_->saveCalls.size(), 1u);
    // One pair only, so saves always produce PNG.
    EXPECT_EQ(dialogs_->saveCalls[0].filter, QStringLiteral("Png Images|*.Png"));
    EXPECT_EQ(dialogs_->saveCalls[0].title, QStringLiteral("保存图像"));
    EXPECT_EQ(dialogs_->saveCalls[0].suggested, QStringLiteral("sample-pencil"));
    EXPECT_TRUE(dialogs_->messages.empty());
    // Only the expected file is in the folder, so no other name and no temporary file was written.
    const QStringList files = QDir(folder_.path()).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList{QString::fromUtf8(c.written)});

    QImageReader reader(Path(QString::fromUtf8(c.written)));
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage saved = reader.read();
    ASSERT_EQ(saved.size(), QSize(800, 600));
    // The recording effect's pattern: blue = line length 8, red 0xA5.
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(0xA5, 1, 8));
}

// The ".png" check ignores case, and another extension stays in the name: "picture.jpg" gains
// ".png" rather than losing ".jpg".
INSTANTIATE_TEST_SUITE_P(Names, SaveNaming,
                         ::testing::Values(SaveName{"result", "result.png"},
                                           SaveName{"result.png", "result.png"},
                                           SaveName{"RESULT.PNG", "RESULT.PNG"},
                                           SaveName{"picture.jpg", "picture.jpg.png"}));

// The save dialog suggests the opened picture's name (without its extension) + "-pencil";
// a picture that could not be opened leaves the suggestion as it was.
TEST_F(Commands, SaveSuggestsThePicturesNameWithPencil) {
    // Two dots in the name: only the last extension is dropped for the suggestion.
    dialogs_->openAnswers.push_back(
        WritePicture(Path(QStringLiteral("夜景.v2.bmp")), 20, 10, "BMP"));
    ClickOpen();
    // The failed open comes after the good one and must not change the suggestion.
    dialogs_->openAnswers.push_back(Path(QStringLiteral("missing.jpg")));
    ClickOpen();
    ClickSave();
    ASSERT_EQ(dialogs_->saveCalls.size(), 1u);
    EXPECT_EQ(dialogs_->saveCalls[0].suggested, QStringLiteral("夜景.v2-pencil"));
}

TEST_F(Commands, SaveCancelWritesNothing) {
    // No save answer is queued, which acts as a cancel.
    ClickSave();
    EXPECT_TRUE(QDir(folder_.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(dialogs_->messages.empty());
}

TEST_F(Commands, FailedSaveIsReportedAndLeavesAnExistingFileIntact) {
    // A folder named like the target: the rename over it fails.
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("taken.png")));
    // "taken" becomes "taken.png" under the naming rule, the name of the folder made above.
    dialogs_->saveAnswers.push_back(Path(QStringLiteral("taken")));
    // A folder that does not exist.
    dialogs_->saveAnswers.push_back(Path(QStringLiteral("no such folder/result")));
    ClickSave();
    ClickSave();

    // Each failed save reports its own message; the second save still runs after the first failed.
    ASSERT_EQ(dialogs_->messages.size(), 2u);
    for (const Message& m : dialogs_->messages) {
        EXPECT_EQ(m.icon, QMessageBox::Critical);
        EXPECT_EQ(m.text, QStringLiteral("图像保存失败。"));
    }
    // The file on one line, the reason on the next.
    EXPECT_EQ(dialogs_->messages[0].details,
              Path(QStringLiteral("taken.png")) +
                  "\nThe file cannot be written: Filename refers to a directory.");
    EXPECT_EQ(dialogs_->messages[1].details,
              Path(QStringLiteral("no such folder/result.png")) + "\nThe folder does not exist.");
    // The folder in the target's place is still a folder.
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("taken.png"))).isDir());
    EXPECT_TRUE(QDir(folder_.path()).entryList(QDir::Files).isEmpty()) << "no temporary left";
}

}  // namespace
