#pragma once
// The program's only window: the source picture and its pencil drawing side by side, and
// a row of controls to open, save, re-run the effect, switch the preview and choose the
// line length.

#include <QCoreApplication>
#include <QHash>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "builds.h"
#include "buildwatch.h"
#include "cimage.h"
#include "dialogs.h"
#include "effectrunner.h"
#include "keytable.h"
#include "speedcheck.h"
#include "statustext.h"
#include "viewstate.h"
#include "workrunner.h"

class QCheckBox;
class QDialog;
class QMimeData;
class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;
class ImageView;
class LineLengthBar;
class SpeedDialog;
class Viewport;
namespace platform {
class DeviceContext;
}

class FrmTest : public QWidget {
    Q_OBJECT
public:
    // The client area as designed: fixed at this size wherever it fits on the screen.
    static constexpr int kClientWidth = 1537;
    static constexpr int kClientHeight = 712;
    static constexpr QSize kDesignSize{kClientWidth, kClientHeight};
    // Where the designed size does not fit, the window can be made as small as this.
    static constexpr QSize kSmallestSize{660, 400};
    // Side, in layout pixels, of the square box the full preview fits both pictures into,
    // where the frames are as large; otherwise the largest box the frames allow.
    static constexpr int kPreviewBox = 600;
    // Window-manager frame assumed until the real one is known: a little more than most
    // title bars and borders, so a window that fits with it fits on the screen.
    static constexpr QMargins kFrameGuess{8, 40, 8, 8};
    // The line lengths the bar offers and the one it starts at.
    static constexpr int kShortestLine = 6;
    static constexpr int kLongestLine = 20;
    static constexpr int kDefaultLine = 8;

    // `libraryFolders` are where libcorvexa.so is looked for, in order, at the first effect
    // run.
    explicit FrmTest(QStringList libraryFolders =
                         API::EffectLibrary::ProgramFolders(QCoreApplication::applicationDirPath()),
                     std::shared_ptr<Dialogs> dialogs = QtDialogs(), QWidget* parent = nullptr);
    // `library` is the effect library the runs use (a file the user named, or a lookup).
    explicit FrmTest(API::EffectLibrary library, std::shared_ptr<Dialogs> dialogs = QtDialogs(),
                     QWidget* parent = nullptr);
    ~FrmTest() override;

    // Start-up, before the window is first shown: both buffers from the built-in sample,
    // or from `picture` when one is named and it opens (one that cannot be opened is
    // reported as the open command reports it), one effect run, both pictures drawn. False
    // when an error ended it; the error has then been reported and the application told to
    // exit with status 1.
    bool Load(const QString& picture = {});
    // Start-up of the program, for a window shown right after: the buffers from the
    // sample; a picture named here opens once the event loop runs (the window busy
    // meanwhile, its frames empty), the sample run and drawn instead when it cannot be
    // opened. False when an error ended it.
    bool LoadAfterShow(const QString& picture);

    // Sizes and places the window on a screen whose available area (without panels) is
    // `available`, for a window-manager frame of `frame` around the client area: the designed
    // size, fixed, where it fits; otherwise the largest size that fits, which the user can
    // shrink down to kSmallestSize and enlarge again. Centred, and never placed with any
    // part of the frame outside the area (unless even the smallest size is larger).
    void FitToScreen(const QRect& available, const QMargins& frame);
    // Fits the window again with its frame's real margins when the frame reaches outside the
    // screen's available area or its size is not the one those margins give. Run once the
    // window manager has framed the shown window.
    void KeepOnScreen();

    // Two builds: every run also runs `other` (B) on the same source into a result of its
    // own; B shows B's result, D the difference of both. Before Load.
    void CompareWith(API::EffectLibrary other);

    // Every build runs in a host process started from `hostProgram` (tessorin-effect-host),
    // so a build that crashes or hangs ends only that process: the window keeps its pictures
    // and says what happened, Esc, the stop button or closing the window end a run at once,
    // and the watchdog ends a call that takes longer than `limit` (none: the host's default
    // rule). Without this, builds run in the window's own process. Before Load.
    void RunInHosts(const QString& hostProgram, std::optional<API::TimeValue> limit = {});
    // Watches the library files the user named (A's and B's; A's only when it was named, not
    // looked up): a new build renamed or written into place is loaded from a fresh private
    // copy and run on the current picture and line length, the build before it kept as B,
    // "previous build" (or, for B's file, in B's place). Needs hosts (RunInHosts).
    void WatchBuilds();

    // True once an error has ended the program; every handler does nothing from then on.
    bool Failed() const { return failed_; }

protected:
    // Shutdown: both buffers are disposed and released; the closing is never refused.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A resizable window lays its frames and controls out again for the new size.
    void resizeEvent(QResizeEvent* event) override;
    // A picture file dropped on the window opens as the open command opens it, after the
    // drop has been accepted.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The focused frame (or its picture) and the focused line-length bar get a highlight
    // rectangle in the free margin around them.
    void paintEvent(QPaintEvent* event) override;
    // Keys of a focused frame or picture: the arrows pan, + and - zoom.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The right mouse button over a picture lists every key.
    void contextMenuEvent(QContextMenuEvent* event) override;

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
    // Waits, after the first show, until the window manager has framed the window.
    void watchFrame();
    // Ctrl+wheel over either picture: zooms both about the pointer.
    void wheelView(int Delta, float X, float Y);

private:
    friend class FrmTestProbe;

    void CreateControls();
    // The window's client rectangle on a screen (FitToScreen), and whether it is the
    // designed, fixed size.
    struct Fit {
        QRect client;
        bool fixed = false;
    };
    static Fit FitFor(const QRect& available, const QMargins& frame);
    // Places the frames and controls for a client area of `client`: the designed layout,
    // with both frames sharing the room the size leaves and the controls' row along the
    // bottom. Shown pictures are laid out again in the new frames.
    void LayOut(QSize client);
    // A label of the controls' row at `left`, sized to its text, its text on the line of the
    // check box's caption.
    void PlaceLabel(QLabel* label, int left);
    // The status label and the stop button at the end of the controls' row.
    void PlaceStatus();
    // The window's keys from the key table: shortcuts for those that work anywhere in it.
    void CreateShortcuts();
    // What a key of the key table does.
    void RunCommand(Command command);
    // F1: a window beside this one listing every key and mouse gesture.
    void ShowKeyList();
    // Runs a handler; an error escaping it is reported once and ends the program.
    template <class Handler>
    void Guarded(Handler&& handler);
    void Fail(const QString& reason);

    // Opens the picture file as the new source: its copy becomes the result, the effect
    // runs and both are drawn. A file that cannot be opened is reported with the fixed
    // message and changes nothing. False when it could not be opened. `sourceFirst` (at
    // start-up): the source is drawn beside an empty result before a run in a host, which
    // may take long.
    bool OpenPicture(const QString& path, bool sourceFirst = false);
    // The one local file a drag carries, or empty.
    static QString DroppedFile(const QMimeData* data);

    // Runs the effect (and B beside it) with the bar's line length; true when A made a result.
    bool ApplyEffect();
    // A run whose status is a failure: reported with the status in words; the last result
    // stays, or, when this picture has none, the result is cleared so that no copy of the
    // source is shown or saved as if it were one.
    void EffectFailed(int32_t status);
    // The result buffer cleared to the result view's background and the caption without a
    // time: what the window shows while this picture has no result.
    void ClearResult();
    // A build that did not answer (crash, exit, hang, stop) or, new, did not load or failed:
    // the status and standard error say which build, how and at which line length; a run
    // the user started that did not end by a stop is also reported in a message box. The pictures
    // stay as they were (A's result is cleared as EffectFailed clears it when this picture has
    // none).
    void BuildFailed(const StatusFacts::Failure& failure, const QString& file, bool userStarted);
    // The window's name for A and for B in the status: the effect, A or B, or the new and the
    // previous build.
    StatusFacts::Who WhoA() const;
    StatusFacts::Who WhoB() const;
    // R, or a watched file that settled: a new build of `file` (A's or B's) loaded in a new
    // host from a fresh copy and run on the current picture and line length. Taken only
    // when it loads and its run succeeds; otherwise the status says why and the last good
    // build stays. An unchanged file is loaded again only by hand. While other work runs it
    // waits for it to end.
    void ReloadFile(const QString& file, bool byHand);
    void TakeReloads();
    // Runs A and B where they have no result at the bar's line length, and compares both.
    void CompleteBoth();
    // Shift+F5 under two builds: both measured side by side; the status gives the verdict.
    void MeasureBuildSpeed();
    // P: the plots of the last measurement in a dialog of their own.
    void ShowPlots();
    // Lays out both views for the current layout and draws both pictures into them.
    void DrawImages();
    // DrawImages; false when there is no source picture to draw, or while long work uses
    // the pictures (they are drawn once it ends).
    bool DrawPictures();
    // Redraws the result view (or the source there while flipped) in place; the path the
    // full redraw takes for it as well.
    void DrawResult();
    // Draws a whole picture into a view through `dc`: fitted in the preview, else 1:1. Only
    // the part the view's surface holds is copied.
    void DrawView(platform::DeviceContext* dc, Cimage& image, bool preview);
    // Places views and draws whole pictures into them.
    struct Drawing {
        ImageView* view;
        QRect place;
        Cimage* image;
    };
    void DrawViews(const std::vector<Drawing>& drawings);
    // At 1:1, after both views moved: their surfaces hold another part of them now, drawn
    // again from the pictures.
    void DrawMoved();
    // A picture large enough that running the effect on it stalls the event loop noticeably.
    bool Large();
    // `work` through RunBusy for a large picture, else right here.
    void Offload(StatusFacts::Work what, const std::function<void()>& work);
    // Runs `work` on a worker thread (WorkRunner) with the window busy: its controls are
    // disabled and the status text says `what` it does (about `file`) until the work ends.
    // An exception the work throws comes out here.
    void RunBusy(StatusFacts::Work what, const QString& file, const std::function<void()>& work);
    // RunBusy for work that `stop` can end early (Esc, the stop button, closing the window):
    // the user's keys and clicks go on meanwhile, and only stopping and closing act on them.
    // The window looks busy (controls disabled, the stop button shown, the elapsed time in
    // the status) only once the work has taken WorkRunner::kBusyLookMs, so quick runs do
    // not flicker. Nothing runs once the window is closing.
    void RunStoppable(StatusFacts::Work what, const QString& file,
                      const std::function<void(std::stop_token)>& work);
    void RunWork(StatusFacts::Work what, const QString& file,
                 const std::function<void(std::stop_token)>& work, bool stoppable);
    bool Busy() const { return runner_.Busy(); }
    // Runs the builds' `work`: through RunStoppable when they run in hosts, else as Offload.
    void RunEffects(const std::function<void(std::stop_token)>& work);

    // Zoom of the 1:1 view (not the preview) by `steps` steps of zoom::kStep about `anchor`
    // in frame pixels, both views alike; back to 1:1, centred.
    void ZoomBy(int steps, QPointF anchor);
    void ZoomCentre(int steps);
    void ZoomReset();
    // Moves both pictures by `by` frame pixels, kept covering the frames.
    void PanBy(QPoint by);
    // The control whose focus rectangle is drawn, or null.
    QWidget* FocusShown() const;
    // Both views (or only the result view) at a zoom other than 1: each covers the frame
    // pixels its picture covers. A drawing that reads many picture pixels runs on worker
    // threads (RunBusy) into new surfaces that the views take once it ends.
    void DrawZoomed(bool sourceToo = true);
    // The picture the result view shows: the result, the source while flipped, or under two
    // builds B's result or the difference.
    Cimage& Shown();
    // F: the result view shows the source at the same place and zoom, or the result again.
    void Flip();
    // Under two builds, B: the result view shows B's result or A's again; D: the difference
    // of both results or A's result again.
    void ShowSide(Side side);
    // Shift+F5: 21 runs back to back; the status shows their median.
    void RunSeries();
    // The values under the pointer at X, Y of a view (picture pixels from its corner) for
    // the status text.
    void Inspect(float X, float Y);
    // The status text's facts from the window's state, and the text made of them, laid out
    // on the lines its room holds.
    StatusFacts Facts() const;
    void UpdateStatus();
    // A control's accessible name, and its tooltip with the same text, as plain text, for its
    // accessible description.
    static void Describe(QWidget* control, const QString& name, const QString& toolTip);
    // Both frames and their pictures named for what they show and how (fitted, or the zoom).
    void DescribeFrames(const StatusFacts& facts);
    static QString LineLengthName(int value);
    // The full preview's box in picture pixels: kPreviewBox layout pixels, or less where the
    // frames are smaller.
    QSize PreviewBox() const;
    bool Preview() const;
    QSize FrameSize() const;

    // The buffers, created empty when first read while holding no object.
    Cimage& Src();
    Cimage& Dst();

    std::shared_ptr<Dialogs> dialogs_;
    bool failed_ = false;
    QSize laidOut_;
    QTimer* frameWatch_ = nullptr;
    bool frameWatched_ = false;
    int frameWatchTicks_ = 0;

    Viewport* PicSrcFrame = nullptr;
    ImageView* PicSrc = nullptr;
    Viewport* PicDstFrame = nullptr;
    ImageView* PicDst = nullptr;
    QPushButton* CmdOpen = nullptr;
    QPushButton* CmdSave = nullptr;
    QPushButton* Command1 = nullptr;
    QCheckBox* ChkPreview = nullptr;
    std::array<QLabel*, 2> LblInfo{};
    LineLengthBar* Radius = nullptr;
    QLabel* LblStatus = nullptr;
    QDialog* keyList_ = nullptr;
    // The status text on one line, before it is laid out on the lines it has.
    QString status_;
    // Where one line of status text stands, and the room it may take on more lines.
    QRect statusLine_;
    QRect statusRoom_;
    // The name of the picture's file without its extension; the save dialog suggests a
    // name made of it.
    QString pictureName_ = QStringLiteral("sample");

    // The source picture; A's result is the builds' (Dst).
    std::shared_ptr<Cimage> SrcImage;
    Builds builds_;
    ViewState view_;
    WorkRunner runner_;
    // What the running work does and the file it concerns; the file the last save wrote.
    StatusFacts::Work work_ = StatusFacts::Work::None;
    QString workFile_;
    QString saved_;
    // A full redraw was asked for while busy (a new layout); it runs once the work ends.
    bool redrawPending_ = false;
    // What lies under the pointer, or none.
    std::optional<StatusFacts::Inspected> inspected_;

    // Shown while stoppable work looks busy: ends it.
    QPushButton* CmdStop = nullptr;
    // Stoppable work has taken long enough to look busy.
    bool busyLook_ = false;
    // The window was asked to close while work ran: it closes once the work has ended.
    bool closeAfterWork_ = false;
    // The last build that did not answer, until the next run.
    std::optional<StatusFacts::Failure> failure_;
    // The watch of the named library files (null: not watched), the files waiting to be
    // loaded while other work runs, and the state of each file whose new build was tried
    // and not taken (not tried again until it changes).
    BuildWatch* watch_ = nullptr;
    QStringList pendingReloads_;
    QHash<QString, FileSignature> refused_;
    // The last new build taken: its file's name and when.
    QString reloaded_;
    QString reloadedAt_;
    // The last speed measurement of both builds, until the builds or the picture change.
    std::optional<SpeedCheck> speed_;
    SpeedDialog* plots_ = nullptr;
};
