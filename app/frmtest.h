#pragma once
// The program's only window: the source picture and its pencil drawing side by side, and
// a row of controls to open, save, re-run the effect, switch the preview and choose the
// line length.

#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

#include "cimage.h"
#include "dialogs.h"
#include "effectrunner.h"

class QCheckBox;
class QMimeData;
class QLabel;
class QPushButton;
class QScrollBar;
class ImageView;
class Viewport;

class FrmTest : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 1537;
    static constexpr int kClientHeight = 712;
    // Side of the square box the full preview fits both pictures into.
    static constexpr int kPreviewBox = 600;

    // `libraryFolders` are where libcorvexa.so is looked for, in order, at the first effect
    // run.
    explicit FrmTest(QStringList libraryFolders =
                         API::EffectLibrary::ProgramFolders(QCoreApplication::applicationDirPath()),
                     std::shared_ptr<Dialogs> dialogs = QtDialogs(), QWidget* parent = nullptr);
    ~FrmTest() override;

    // Start-up, before the window is first shown: both buffers from the built-in sample,
    // one effect run, both pictures drawn. False when an error ended it; the error has
    // then been reported and the application told to exit with status 1.
    bool Load();

    // True once an error has ended the program; every handler does nothing from then on.
    bool Failed() const { return failed_; }

protected:
    // Shutdown: both buffers are disposed and released; the closing is never refused.
    void closeEvent(QCloseEvent* event) override;
    // A picture file dropped on the window opens as the open command opens it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    // CmdOpen: choose a picture, open it, run the effect on it and show both.
    void openFile();
    // CmdSave: choose a name and write the result there as a PNG file.
    void saveFile();
    // Command1: run the effect again and redraw only the result.
    void updateImage();
    // Radius: the value label follows the bar; the effect runs only at the next update.
    void showLineLength(int value);
    // ChkPreview: lay both pictures out again, 1:1 or fitted.
    void switchPreview();
    // Drag panning. Presses and moves on the result view are handled as if they had
    // happened on the source view.
    void pressSource(int Button, int Shift, float X, float Y);
    void moveSource(int Button, int Shift, float X, float Y);
    void pressResult(int Button, int Shift, float X, float Y);
    void moveResult(int Button, int Shift, float X, float Y);

private:
    friend class FrmTestProbe;

    void CreateControls();
    // Ctrl+O, Ctrl+S and F5 click CmdOpen, CmdSave and Command1.
    void CreateShortcuts();
    // Runs a handler; an error escaping it is reported once and ends the program.
    template <class Handler>
    void Guarded(Handler&& handler);
    void Fail(const QString& reason);

    // Opens the picture file as the new source: its copy becomes the result, the effect
    // runs and both are drawn. A file that cannot be opened is reported with the fixed
    // message and changes nothing. False when it could not be opened.
    bool OpenPicture(const QString& path);
    // The one local file a drag carries, or empty.
    static QString DroppedFile(const QMimeData* data);

    void ApplyEffect();
    // A run whose status is a failure: reported with the status in words; the last result
    // stays, or, when this picture has none, the result is cleared so that no copy of the
    // source is shown or saved as if it were one.
    void EffectFailed(int32_t status);
    void DrawImages();
    void DrawResult();

    // The buffers, created empty when first read while holding no object.
    Cimage& Src();
    Cimage& Dst();

    API::EffectLibrary library_;
    std::shared_ptr<Dialogs> dialogs_;
    bool failed_ = false;
    API::TimeValue lastEffectTime_ = 0;
    // DstImage holds the effect's result for the current source.
    bool hasResult_ = false;

    Viewport* PicSrcFrame = nullptr;
    ImageView* PicSrc = nullptr;
    Viewport* PicDstFrame = nullptr;
    ImageView* PicDst = nullptr;
    QPushButton* CmdOpen = nullptr;
    QPushButton* CmdSave = nullptr;
    QPushButton* Command1 = nullptr;
    QCheckBox* ChkPreview = nullptr;
    std::array<QLabel*, 2> LblInfo{};
    QScrollBar* Radius = nullptr;

    std::shared_ptr<Cimage> SrcImage;
    std::shared_ptr<Cimage> DstImage;
    int32_t PreviewLeft = 0;
    int32_t PreviewTop = 0;
    int32_t PreviewWidth = 0;
    int32_t PreviewHeight = 0;
    int32_t DragStartX = 0;
    int32_t DragStartY = 0;
    int32_t DragLeft = 0;
    int32_t DragTop = 0;
};
