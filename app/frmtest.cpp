#include "frmtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <tuple>
#include <utility>

#include "filedialogs.h"
#include "imageview.h"
#include "linelengthbar.h"
#include "picture.h"
#include "runstatistics.h"
#include "speeddialog.h"
#include "viewport.h"
#include "zoom.h"

namespace {

// The pictures the Open dialog offers, as "description|pattern|…" pairs.
const QString kOpenFilter = QStringLiteral(
    "All Suppported Images |*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;|BMP Images|*.bmp|"
    "JPG Images|*.jpg;*.jpeg;*.jpe;*.jfif");

// The details under a file error: the file on one line, why on the next.
QString FileAndReason(const QString& path, const QString& reason) {
    return QDir::toNativeSeparators(path) + QStringLiteral("\n") + reason;
}

// Where the status text starts: right of the line length's label at its widest.
constexpr int kStatusLeft = 664;

// Pictures of at least this many pixels are run on a worker thread: running the effect on
// one takes tens of milliseconds or more. Smaller ones take a few milliseconds right on the
// event loop, less than a worker's round trip.
constexpr int64_t kWorkerPixels = int64_t{1} << 21;
// A zoomed drawing that reads at least this many picture pixels (both views together) runs
// on worker threads: far below 1 on a large picture every frame pixel is the mean of
// hundreds of picture pixels.
constexpr int64_t kDrawingPixels = int64_t{1} << 24;

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The status's facts about a run in a host that did not answer.
StatusFacts::Failure FailureOf(StatusFacts::Who who, const QString& file, const API::HostRun& run) {
    StatusFacts::Failure f;
    f.who = who;
    f.file = QFileInfo(file).fileName();
    f.lineLength = run.lineLength;
    switch (run.failure) {
        case API::HostFailure::kCrash: {
            f.kind = StatusFacts::Failure::Kind::Crash;
            f.signal = run.signal;
            const char* name = sigabbrev_np(run.signal);
            f.signalName = QStringLiteral("SIG") + QLatin1String(name != nullptr ? name : "?");
            break;
        }
        case API::HostFailure::kExit:
            f.kind = StatusFacts::Failure::Kind::Exit;
            f.exitStatus = run.exitStatus;
            break;
        case API::HostFailure::kHang:
            f.kind = StatusFacts::Failure::Kind::Hang;
            f.limitSeconds = double(run.limit) / double(1000 * API::kTimeUnitsPerMs);
            break;
        case API::HostFailure::kCancelled:
            f.kind = StatusFacts::Failure::Kind::Stopped;
            break;
        case API::HostFailure::kNone:
        case API::HostFailure::kNoHost:
        case API::HostFailure::kNotLoaded: {
            f.kind = StatusFacts::Failure::Kind::NotLoaded;
            // The loader's own words, without the sentence around them that names the file.
            const QString lead = QStringLiteral("could not be loaded: ");
            const qsizetype at = run.reason.indexOf(lead);
            f.reason = at >= 0 ? run.reason.mid(at + lead.size()) : run.reason;
            break;
        }
    }
    return f;
}

}  // namespace

FrmTest::FrmTest(QStringList libraryFolders, std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : FrmTest(API::EffectLibrary(std::move(libraryFolders)), std::move(dialogs), parent) {}

FrmTest::FrmTest(API::EffectLibrary library, std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(std::move(dialogs)), builds_(std::move(library)) {
    setObjectName(QStringLiteral("FrmTest"));
    // No maximize box asked for; the size can be dragged only where the designed size does
    // not fit (FitToScreen).
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Tessorin"));
    setWindowIcon(QIcon(QStringLiteral(":/app.ico")));
    setAcceptDrops(true);
    CreateControls();
    CreateShortcuts();
    frameWatch_ = new QTimer(this);
    connect(frameWatch_, &QTimer::timeout, this, &FrmTest::watchFrame);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        FitToScreen(screen->availableGeometry(), kFrameGuess);
    else FitToScreen(QRect(QPoint(0, 0), kDesignSize), QMargins());
}

FrmTest::~FrmTest() = default;

void FrmTest::CreateControls() {
    PicSrcFrame = Named(new Viewport(this), "PicSrcFrame");
    PicSrc = Named(new ImageView(PicSrcFrame), "PicSrc");
    PicSrc->SetPlace(QRect(-28, 16, 800, 600));
    PicDstFrame = Named(new Viewport(this), "PicDstFrame");
    PicDst = Named(new ImageView(PicDstFrame), "PicDst");
    PicDst->SetPlace(QRect(52, 0, 800, 600));

    CmdOpen = Named(new QPushButton(QStringLiteral("选择图像"), this), "CmdOpen");
    CmdSave = Named(new QPushButton(QStringLiteral("保存图像"), this), "CmdSave");
    Command1 = Named(new QPushButton(QStringLiteral("更新图像"), this), "Command1");
    ChkPreview = Named(new QCheckBox(QStringLiteral(" 完整预览"), this), "ChkPreview");
    LblInfo[0] = Named(new QLabel(QStringLiteral("线条长度"), this), "LblInfo0");
    Radius = Named(new LineLengthBar(this), "Radius");
    Radius->setRange(kShortestLine, kLongestLine);
    Radius->setSingleStep(1);
    Radius->setPageStep(1);
    Radius->setValue(kDefaultLine);
    Radius->setFocusPolicy(Qt::StrongFocus);  // a tab stop, like the buttons
    LblInfo[1] = Named(new QLabel(QString::number(kDefaultLine), this), "LblInfo1");
    LblStatus = Named(new QLabel(this), "LblStatus");
    // File names go into the status text: never read as markup.
    LblStatus->setTextFormat(Qt::PlainText);
    CmdStop = Named(new QPushButton(tr("Stop"), this), "CmdStop");
    Describe(CmdStop, tr("Stop"), KeyTable::ToolTip("CmdStop", tr("Stop")));
    CmdStop->setFocusPolicy(Qt::NoFocus);
    CmdStop->hide();
    connect(CmdStop, &QPushButton::clicked, this, [this] { runner_.Stop(); });

    // One shared sample picture for both views: the same image, decoded once.
    const std::shared_ptr<const platform::Picture> sample =
        platform::Picture::FromFile(QStringLiteral(":/sample.jpg"));
    PicSrc->SetPicture(sample);
    PicDst->SetPicture(sample);

    // Each picture is one Tab stop, its frame: a click on the picture focuses the frame, and
    // keys for the picture go to the frame.
    for (auto [frame, view] : {std::pair{PicSrcFrame, PicSrc}, std::pair{PicDstFrame, PicDst}}) {
        view->setFocusPolicy(Qt::NoFocus);
        view->setFocusProxy(frame);
    }
    setTabOrder(CmdOpen, CmdSave);
    setTabOrder(CmdSave, PicSrcFrame);
    setTabOrder(PicSrcFrame, PicDstFrame);
    setTabOrder(PicDstFrame, ChkPreview);
    setTabOrder(ChkPreview, Radius);
    setTabOrder(Radius, Command1);

    // Every designed control says what it is and names its keys (from the key table), in its
    // tooltip and to screen readers; the pictures do so in DescribeFrames, as what they show
    // changes.
    const QString length =
        tr("Line length of the strokes, 6 to 20; the effect uses it at the "
           "next update");
    const std::tuple<QWidget*, QString, QString> controls[] = {
        {CmdOpen, tr("Choose picture"), {}},
        {CmdSave, tr("Save picture"), {}},
        {Command1, tr("Update picture"), {}},
        {ChkPreview, tr("Full preview"), {}},
        {LblInfo[0], tr("Line length"), length},
        {Radius, tr("Line length"), length},
        {LblInfo[1], LineLengthName(kDefaultLine), length},
    };
    for (const auto& [control, name, title] : controls)
        Describe(control, name, KeyTable::ToolTip(qPrintable(control->objectName()), title));
    // The status label's name is its text, which changes with every step; what it is goes
    // into its description.
    LblStatus->setAccessibleDescription(
        tr("Status: the work going on, what the result frame shows, the run times and the "
           "values under the pointer"));

    connect(CmdOpen, &QPushButton::clicked, this, &FrmTest::openFile);
    connect(CmdSave, &QPushButton::clicked, this, &FrmTest::saveFile);
    connect(Command1, &QPushButton::clicked, this, &FrmTest::updateImage);
    connect(ChkPreview, &QCheckBox::clicked, this, &FrmTest::switchPreview);
    connect(Radius, &QScrollBar::valueChanged, this, &FrmTest::showLineLength);
    connect(Radius, &QScrollBar::sliderMoved, this, &FrmTest::showLineLength);
    connect(PicSrc, &ImageView::MouseDown, this, &FrmTest::pressSource);
    connect(PicSrc, &ImageView::MouseMove, this, &FrmTest::moveSource);
    connect(PicDst, &ImageView::MouseDown, this, &FrmTest::pressResult);
    connect(PicDst, &ImageView::MouseMove, this, &FrmTest::moveResult);
    connect(PicSrc, &ImageView::ZoomWheel, this, &FrmTest::wheelView);
    for (QWidget* w : std::initializer_list<QWidget*>{PicSrcFrame, PicSrc, PicDstFrame, PicDst})
        w->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
    connect(PicDst, &ImageView::ZoomWheel, this, &FrmTest::wheelView);
}

FrmTest::Fit FrmTest::FitFor(const QRect& available, const QMargins& frame) {
    const QSize room = available.size().shrunkBy(frame);
    Fit fit;
    fit.fixed = kDesignSize.width() <= room.width() && kDesignSize.height() <= room.height();
    const QSize client =
        fit.fixed ? kDesignSize : kDesignSize.boundedTo(room).expandedTo(kSmallestSize);
    // Centred in the available area, frame included, then pulled back inside it; where the
    // window is larger than the area its top-left corner (title bar, menu) stays inside.
    QRect outer(QPoint(0, 0), client.grownBy(frame));
    outer.moveCenter(available.center());
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    fit.client = outer.marginsRemoved(frame);
    return fit;
}

void FrmTest::FitToScreen(const QRect& available, const QMargins& frame) {
    const Fit fit = FitFor(available, frame);
    if (fit.fixed) {
        setFixedSize(fit.client.size());
    } else {
        setMinimumSize(kSmallestSize);
        setMaximumSize(fit.client.size());
    }
    setGeometry(fit.client);
    LayOut(fit.client.size());
}

void FrmTest::KeepOnScreen() {
    const QScreen* screen = this->screen();
    const QWindow* handle = windowHandle();
    if (screen == nullptr || handle == nullptr) return;
    const QRect available = screen->availableGeometry();
    QMargins frame = handle->frameMargins();
    // At a fractional scale Qt rounds the frame's sides to layout pixels, down as often as
    // up; one more pixel on each side keeps the frame's outer device pixels on the screen.
    const qreal ratio = devicePixelRatio();
    if (ratio != std::floor(ratio)) frame += QMargins(1, 1, 1, 1);
    if (available.contains(geometry().marginsAdded(frame)) &&
        FitFor(available, frame).client.size() == size())
        return;
    FitToScreen(available, frame);
}

void FrmTest::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window manager frames the window only after it is shown: watch for the frame's
    // real size for a moment, then check the fit again with it.
    if (!frameWatched_) {
        frameWatched_ = true;
        frameWatchTicks_ = 0;
        frameWatch_->start(50);
    }
}

void FrmTest::watchFrame() {
    const QWindow* handle = windowHandle();
    const bool framed = handle != nullptr && !handle->frameMargins().isNull();
    if (!framed && ++frameWatchTicks_ < 20) return;
    frameWatch_->stop();
    Guarded([this] { KeepOnScreen(); });
}

void FrmTest::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Guarded([this] { LayOut(size()); });
}

void FrmTest::LayOut(QSize client) {
    if (client == laidOut_) return;
    laidOut_ = client;
    // The designed layout: two frames of 750 x 650 at (8, 8) and (772, 8), 8 pixels from the
    // left edge, 14 apart and 15 from the right edge, the controls' row under them. At
    // another size the frames share the width and height that remain, and the row keeps
    // its distance from the bottom.
    const int lower = client.height() - kDesignSize.height();
    const int frameWidth = (client.width() - (8 + 14 + 15)) / 2;
    PicSrcFrame->setGeometry(8, 8, frameWidth, 650 + lower);
    PicDstFrame->setGeometry(8 + frameWidth + 14, 8, frameWidth, 650 + lower);
    const std::pair<QWidget*, QRect> row[] = {
        {CmdOpen, {12, 670, 67, 25}},   {CmdSave, {80, 670, 65, 25}},
        {Command1, {146, 670, 65, 25}}, {ChkPreview, {230, 672, 83, 23}},
        {Radius, {380, 674, 249, 25}},
    };
    for (const auto& [control, designed] : row) control->setGeometry(designed.translated(0, lower));
    PlaceLabel(LblInfo[0], 320);
    PlaceLabel(LblInfo[1], 636);
    PlaceStatus();
    PicSrc->Reposition();
    PicDst->Reposition();
    // Pictures already shown are laid out again in the new frames.
    DrawPictures();
}

void FrmTest::PlaceStatus() {
    // The status text takes the free end of the row, right of the widest line length, from
    // the frames down to the window's edge: one line stands on the line of the check box's
    // caption, more take the height around it. The stop button, while shown, takes the
    // row's right end.
    const QSize client = laidOut_;
    const QRect stop(client.width() - 15 - 65, Command1->y(), 65, 25);
    CmdStop->setGeometry(stop);
    const int right = CmdStop->isVisible() ? stop.left() - 8 : client.width() - 15;
    PlaceLabel(LblStatus, kStatusLeft);
    statusLine_ = LblStatus->geometry();
    const int statusTop = PicSrcFrame->geometry().bottom() + 3;
    statusRoom_ = QRect(kStatusLeft, statusTop, std::max(0, right - kStatusLeft),
                        std::max(0, client.height() - 2 - statusTop));
    UpdateStatus();
}

void FrmTest::PlaceLabel(QLabel* label, int left) {
    // The label's text goes on the line of the check box's caption: the same band of the
    // row, text centred in it the same way.
    QStyleOptionButton option;
    option.initFrom(ChkPreview);
    option.text = ChkPreview->text();
    const QRect caption =
        ChkPreview->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, ChkPreview);
    label->setGeometry(left, ChkPreview->y() + caption.y(), label->sizeHint().width(),
                       caption.height());
}

void FrmTest::CreateShortcuts() {
    for (const KeyBinding& binding : KeyTable::Bindings()) {
        if (binding.scope != KeyScope::Window) continue;
        for (const QKeySequence& key : KeyTable::Sequences(binding)) {
            connect(new QShortcut(key, this), &QShortcut::activated, this,
                    [this, command = binding.command] { RunCommand(command); });
        }
    }
}

void FrmTest::RunCommand(Command command) {
    if (Busy()) {
        // While work runs only stopping and closing act: everything else would use the
        // pictures the work uses.
        if (command == Command::Stop) runner_.Stop();
        if (command == Command::Close) close();
        return;
    }
    // A command of a button is a click on it: the same handler runs, and nothing happens
    // while the button is disabled.
    switch (command) {
        case Command::Open:
            CmdOpen->click();
            return;
        case Command::Save:
            CmdSave->click();
            return;
        case Command::Update:
            Command1->click();
            return;
        default:
            break;
    }
    Guarded([this, command] {
        switch (command) {
            case Command::Series:
                if (builds_.B() != nullptr) MeasureBuildSpeed();
                else RunSeries();
                break;
            case Command::Reload:
                ReloadFile(builds_.A().File(), true);
                break;
            case Command::Plots:
                ShowPlots();
                break;
            case Command::Flip:
                Flip();
                break;
            case Command::ShowB:
                ShowSide(Side::B);
                break;
            case Command::ShowDifference:
                ShowSide(Side::Difference);
                break;
            case Command::ZoomIn:
                ZoomCentre(1);
                break;
            case Command::ZoomOut:
                ZoomCentre(-1);
                break;
            case Command::ZoomReset:
                ZoomReset();
                break;
            case Command::PanLeft:
            case Command::PanRight:
            case Command::PanUp:
            case Command::PanDown: {
                // A step of an eighth of the frame, so a few presses cross it.
                const int step = std::max(1, PicSrcFrame->InnerWidth() / 8);
                const QPoint by = command == Command::PanLeft    ? QPoint(-step, 0)
                                  : command == Command::PanRight ? QPoint(step, 0)
                                  : command == Command::PanUp    ? QPoint(0, -step)
                                                                 : QPoint(0, step);
                PanBy(by);
                break;
            }
            case Command::Close:
                close();
                break;
            case Command::KeyList:
                ShowKeyList();
                break;
            case Command::Stop:
            case Command::None:
            case Command::Open:
            case Command::Save:
            case Command::Update:
                break;
        }
    });
}

template <class Handler>
void FrmTest::Guarded(Handler&& handler) {
    if (failed_) return;
    try {
        handler();
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
    } catch (...) {
        Fail(QStringLiteral("An unknown error occurred."));
    }
}

void FrmTest::Fail(const QString& reason) {
    failed_ = true;
    const QString text = QStringLiteral("Tessorin cannot go on and will close.\n\n%1").arg(reason);
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    dialogs_->MessageBox(this, QMessageBox::Critical, QStringLiteral("Tessorin"), text, {});
    hide();
    QCoreApplication::exit(1);
}

Cimage& FrmTest::Src() {
    if (!SrcImage) SrcImage = std::make_shared<Cimage>();
    return *SrcImage;
}

Cimage& FrmTest::Dst() { return builds_.Result(); }

bool FrmTest::Load(const QString& picture) {
    Guarded([this, &picture] {
        // The sample becomes both buffers and the views let go of it before anything is
        // drawn into them (letting go clears a view). A picture named at start-up then opens
        // as the open command opens it, drawing both views; the sample stays the source when
        // none is named or it cannot be opened.
        Src().LoadPictureFromStdPicture(PicSrc->Picture());
        Dst().LoadPictureFromStdPicture(PicDst->Picture());
        PicSrc->SetPicture(nullptr);
        PicDst->SetPicture(nullptr);
        if (!picture.isEmpty() && OpenPicture(picture)) return;
        ApplyEffect();
        DrawImages();
    });
    return !failed_;
}

bool FrmTest::LoadAfterShow(const QString& picture) {
    // A build in a host runs once the window shows, so a build that hangs can be stopped.
    if (picture.isEmpty() && !builds_.Hosted()) return Load();
    Guarded([this] {
        Src().LoadPictureFromStdPicture(PicSrc->Picture());
        Dst().LoadPictureFromStdPicture(PicDst->Picture());
        PicSrc->SetPicture(nullptr);
        PicDst->SetPicture(nullptr);
    });
    QTimer::singleShot(0, this, [this, picture] {
        Guarded([this, &picture] {
            if (!picture.isEmpty() && OpenPicture(picture, true)) return;
            if (builds_.Hosted()) {
                // The source shows while the first run goes on, beside an empty result.
                ClearResult();
                DrawImages();
            }
            ApplyEffect();
            DrawImages();
        });
    });
    return !failed_;
}

void FrmTest::closeEvent(QCloseEvent* event) {
    if (Busy()) {
        // The work uses the pictures: it is stopped when it can be (a run in a host ends at
        // once), and the window closes as soon as it has ended.
        closeAfterWork_ = true;
        runner_.Stop();
        event->ignore();
        return;
    }
    if (plots_ != nullptr) plots_->close();
    Guarded([this] {
        Src().DisposeResource();
        Dst().DisposeResource();
        SrcImage.reset();
        builds_.ResultPointer().reset();
    });
    event->accept();
}

void FrmTest::openFile() {
    Guarded([this] {
        if (Busy()) return;
        const QString path = dialogs_->OpenFileName(this, kOpenFilter, QStringLiteral("选择图像"));
        if (!path.isEmpty()) OpenPicture(path);
    });
}

bool FrmTest::OpenPicture(const QString& path, bool sourceFirst) {
    // The picture is decoded and copied into new buffers first, so a file that cannot be
    // opened leaves both pictures, the caption and the display as they were.
    // Decoding a large picture takes seconds: it runs off the event loop.
    QString reason;
    bool opened = false;
    try {
        std::shared_ptr<Cimage> source;
        std::shared_ptr<Cimage> result;
        RunBusy(StatusFacts::Work::Opening, QFileInfo(path).fileName(), [&] {
            auto decoded = std::make_shared<Cimage>();
            if (!decoded->LoadPictureFromFile(path, &reason)) return;
            auto copy = decoded->Clone();
            if (copy->Pointer() == nullptr) {
                reason = QStringLiteral("There is not enough memory for the result picture.");
                return;
            }
            source = std::move(decoded);
            result = std::move(copy);
        });
        if (source) {
            SrcImage = std::move(source);
            builds_.NewPicture(std::move(result));
            speed_.reset();
            pictureName_ = QFileInfo(path).completeBaseName();
            view_.ResetZoom();
            inspected_.reset();
            saved_.clear();
            opened = true;
        }
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (!opened) {
        dialogs_->MessageBox(this, QMessageBox::Critical, QStringLiteral("Tessorin"),
                             OpenFailureHeadline(path), FileAndReason(path, reason));
        return false;
    }
    if (sourceFirst && builds_.Hosted()) {
        ClearResult();
        DrawImages();
    }
    ApplyEffect();
    DrawImages();
    return true;
}

void FrmTest::saveFile() {
    Guarded([this] {
        if (Busy()) return;
        const QString chosen = dialogs_->SaveFileName(this, QStringLiteral("Png Images|*.Png"),
                                                      QStringLiteral("保存图像"),
                                                      pictureName_ + QStringLiteral("-pencil"));
        if (chosen.isEmpty()) return;
        const QString target = API::PngSaveName(chosen);
        QString reason = QStringLiteral("The effect has not made a result of this picture.");
        bool saved = false;
        if (builds_.A().hasResult) {
            // Writing a large PNG takes seconds: it runs off the event loop, on a buffer the
            // worker holds while it writes.
            const std::shared_ptr<Cimage> result = builds_.A().result;
            const QString name = QFileInfo(target).fileName();
            RunBusy(StatusFacts::Work::Saving, name,
                    [&] { saved = result->SavePictureToFile(target, &reason); });
            if (saved) saved_ = name;
            UpdateStatus();
        }
        if (!saved) {
            dialogs_->MessageBox(this, QMessageBox::Critical, QStringLiteral("Tessorin"),
                                 QStringLiteral("图像保存失败。"), FileAndReason(target, reason));
        }
    });
}

void FrmTest::dragEnterEvent(QDragEnterEvent* event) {
    if (Busy()) return;
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FrmTest::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty() || Busy()) return;
    event->acceptProposedAction();
    // Opened once the drop has been answered: the program the file came from waits for the
    // answer, and the open runs the effect and may show a message box.
    QTimer::singleShot(0, this, [this, path] {
        Guarded([this, &path] {
            if (!Busy()) OpenPicture(path);
        });
    });
}

QString FrmTest::DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

void FrmTest::updateImage() {
    Guarded([this] {
        if (Busy()) return;
        ApplyEffect();
        DrawResult();
    });
}

void FrmTest::showLineLength(int value) {
    Guarded([this, value] {
        LblInfo[1]->setText(QString::number(value));
        LblInfo[1]->setAccessibleName(LineLengthName(value));
        PlaceLabel(LblInfo[1], LblInfo[1]->x());
        UpdateStatus();
    });
}

void FrmTest::switchPreview() {
    Guarded([this] {
        // The preview has no zoom; unchecked, the pictures are at 1:1 again.
        view_.ResetZoom();
        DrawImages();
    });
}

bool FrmTest::ApplyEffect() {
    if (Src().handle() == nullptr) return false;
    // The bar's value is a 16-bit line length, widened with its sign.
    const int32_t lineLength = static_cast<int16_t>(Radius->value());
    failure_.reset();
    reloaded_.clear();
    // Only the calls themselves are timed, wherever they run.
    BuildRuns runs;
    const Cimage& src = Src();
    RunEffects(
        [&](std::stop_token stop) { runs = builds_.Run(src, lineLength, true, true, stop); });
    builds_.TakeB(runs, lineLength);
    if (runs.b.Crashed() && builds_.B() != nullptr)
        BuildFailed(FailureOf(WhoB(), builds_.B()->File(), runs.b.hosted), builds_.B()->File(),
                    false);
    if (!runs.a.called) return false;
    if (runs.a.Crashed()) {
        BuildFailed(FailureOf(WhoA(), builds_.A().File(), runs.a.hosted), builds_.A().File(), true);
        return false;
    }
    if (runs.a.status != CORVEXA_OK) {
        EffectFailed(runs.a.status);
        return false;
    }
    builds_.TakeA(runs, lineLength);
    setWindowTitle(API::ElapsedCaption(runs.a.elapsed, QLocale().decimalPoint()));
    return true;
}

void FrmTest::CompareWith(API::EffectLibrary other) { builds_.SetB(std::move(other)); }

void FrmTest::RunInHosts(const QString& hostProgram, std::optional<API::TimeValue> limit) {
    builds_.RunInHosts(hostProgram, limit);
}

void FrmTest::WatchBuilds() {
    if (!builds_.Hosted() || watch_ != nullptr) return;
    watch_ = new BuildWatch(this);
    // Only files the user named: a library looked up in the program's folders is the
    // installed one.
    if (builds_.A().library.Folders().isEmpty()) watch_->Watch(builds_.A().File());
    if (const Build* b = builds_.B(); b != nullptr && builds_.RoleOfB() == Builds::Role::Named)
        watch_->Watch(b->File());
    // Taken from the event loop: a load runs work of its own.
    connect(
        watch_, &BuildWatch::Settled, this,
        [this](const QString& file) { Guarded([this, &file] { ReloadFile(file, false); }); },
        Qt::QueuedConnection);
}

StatusFacts::Who FrmTest::WhoA() const {
    if (builds_.B() == nullptr) return StatusFacts::Who::Effect;
    return builds_.RoleOfB() == Builds::Role::Previous ? StatusFacts::Who::New
                                                       : StatusFacts::Who::A;
}

StatusFacts::Who FrmTest::WhoB() const {
    return builds_.RoleOfB() == Builds::Role::Previous ? StatusFacts::Who::Previous
                                                       : StatusFacts::Who::B;
}

void FrmTest::BuildFailed(const StatusFacts::Failure& failure, const QString& file,
                          bool userStarted) {
    failure_ = failure;
    const QString text = StatusText::FailureText(failure);
    // For a developer who started the window from a terminal: the whole story on one line.
    std::fprintf(stderr, "tessorin: %s (%s)\n", qUtf8Printable(text),
                 qUtf8Printable(QDir::toNativeSeparators(file)));
    std::fflush(stderr);
    if ((failure.who == StatusFacts::Who::Effect || failure.who == StatusFacts::Who::A ||
         failure.who == StatusFacts::Who::New) &&
        !builds_.A().hasResult)
        ClearResult();
    UpdateStatus();
    if (!userStarted || closeAfterWork_ || failure.kind == StatusFacts::Failure::Kind::Stopped)
        return;
    QString details = QDir::toNativeSeparators(file) + QStringLiteral("\n") + text;
    if (failure.kind == StatusFacts::Failure::Kind::Crash)
        details += QStringLiteral("\n") + API::SignalWords(failure.signal);
    dialogs_->MessageBox(this, QMessageBox::Critical, QStringLiteral("Tessorin"),
                         QStringLiteral("算法运行失败。"), details);
}

void FrmTest::ReloadFile(const QString& file, bool byHand) {
    if (!builds_.Hosted() || file.isEmpty() || closeAfterWork_) return;
    if (Busy() || QApplication::activeModalWidget() != nullptr) {
        // Other work uses the pictures, or a message waits for an answer: the file is
        // loaded once that is over.
        if (!pendingReloads_.contains(file)) pendingReloads_ << file;
        QTimer::singleShot(WorkRunner::kBusyLookMs, this,
                           [this] { Guarded([this] { TakeReloads(); }); });
        return;
    }
    const QString path = QFileInfo(file).absoluteFilePath();
    Build* b = builds_.B();
    const bool forA = QFileInfo(builds_.A().File()).absoluteFilePath() == path;
    const bool forB = !forA && b != nullptr && builds_.RoleOfB() == Builds::Role::Named &&
                      QFileInfo(b->File()).absoluteFilePath() == path;
    if (!forA && !forB) return;
    const FileSignature before = FileSignature::Of(path);
    const Build& current = forA ? builds_.A() : *b;
    if (!byHand &&
        (before == current.loaded || (refused_.contains(path) && refused_[path] == before)))
        return;

    const int32_t lineLength = static_cast<int16_t>(Radius->value());
    Build fresh(API::EffectLibrary::File(path), builds_.NewHost(path));
    fresh.loaded = before;
    API::HostRun started;
    BuildRun run;
    const Cimage& src = Src();
    RunStoppable(StatusFacts::Work::Loading, QFileInfo(path).fileName(), [&](std::stop_token stop) {
        started = fresh.host->Start(stop);
        if (started.Failed() || src.handle() == nullptr) return;
        try {
            run = Builds::RunOne(fresh, src, lineLength, stop);
        } catch (const API::EffectLibraryError& e) {
            // Loaded a moment ago: its host could not be started again.
            started.failure = API::HostFailure::kNoHost;
            started.reason = QString::fromUtf8(e.what());
        }
    });
    if (started.Failed() || run.Crashed() || (run.called && run.status != CORVEXA_OK)) {
        // A file that changed meanwhile was still being written: its next state is loaded
        // when it settles.
        if (!byHand && started.failure == API::HostFailure::kNotLoaded &&
            !(FileSignature::Of(path) == before))
            return;
        refused_[path] = before;
        StatusFacts::Failure failure;
        if (started.Failed() || run.Crashed()) {
            failure = FailureOf(StatusFacts::Who::Candidate, path,
                                started.Failed() ? started : run.hosted);
        } else {
            failure.who = StatusFacts::Who::Candidate;
            failure.file = QFileInfo(path).fileName();
            failure.kind = StatusFacts::Failure::Kind::Failed;
            failure.reason = API::EffectStatusReason(run.status);
        }
        failure.lineLength = lineLength;
        BuildFailed(failure, path, false);
        return;
    }
    refused_.remove(path);
    BuildRuns runs;
    runs.a = run;
    if (forA) {
        builds_.ReplaceA(std::move(fresh));
        builds_.TakeA(runs, lineLength);
    } else {
        runs.b = run;
        builds_.ReplaceB(std::move(fresh));
        builds_.TakeB(runs, lineLength);
    }
    speed_.reset();
    if (plots_ != nullptr) plots_->close();
    failure_.reset();
    CompleteBoth();
    reloaded_ = QFileInfo(path).fileName();
    reloadedAt_ = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    if (builds_.A().hasResult)
        setWindowTitle(API::ElapsedCaption(builds_.A().lastTime, QLocale().decimalPoint()));
    DrawResult();
}

void FrmTest::TakeReloads() {
    if (Busy() || QApplication::activeModalWidget() != nullptr) {
        if (!pendingReloads_.isEmpty())
            QTimer::singleShot(WorkRunner::kBusyLookMs, this,
                               [this] { Guarded([this] { TakeReloads(); }); });
        return;
    }
    const QStringList files = std::exchange(pendingReloads_, {});
    for (const QString& file : files) ReloadFile(file, false);
}

void FrmTest::CompleteBoth() {
    if (Src().handle() == nullptr || builds_.B() == nullptr) return;
    const int32_t lineLength = static_cast<int16_t>(Radius->value());
    const auto current = [lineLength](const Build& build) {
        return build.hasResult && build.resultLength == lineLength;
    };
    const bool runA = !current(builds_.A());
    const bool runB = !current(*builds_.B());
    BuildRuns runs;
    const Cimage& src = Src();
    RunEffects(
        [&](std::stop_token stop) { runs = builds_.Run(src, lineLength, runA, runB, stop); });
    builds_.TakeA(runs, lineLength);
    builds_.TakeB(runs, lineLength);
    if (runs.a.Crashed())
        BuildFailed(FailureOf(WhoA(), builds_.A().File(), runs.a.hosted), builds_.A().File(),
                    false);
    else if (runs.b.Crashed())
        BuildFailed(FailureOf(WhoB(), builds_.B()->File(), runs.b.hosted), builds_.B()->File(),
                    false);
}

void FrmTest::MeasureBuildSpeed() {
    Build* b = builds_.B();
    if (b == nullptr || Src().handle() == nullptr) return;
    const int32_t lineLength = static_cast<int16_t>(Radius->value());
    // Under a previous build the new one is measured against it; else B against A.
    const bool previous = builds_.RoleOfB() == Builds::Role::Previous;
    Build& reference = previous ? *b : builds_.A();
    Build& candidate = previous ? builds_.A() : *b;
    failure_.reset();
    speed_.reset();
    if (plots_ != nullptr) plots_->close();
    std::optional<SpeedCheck> check;
    const Cimage& src = Src();
    RunWork(
        StatusFacts::Work::Measuring, {},
        [&](std::stop_token stop) {
            builds_.MakeHosts();
            check = MeasureSpeed(reference, candidate, src, lineLength, stop);
        },
        true);
    if (!check || check->stopped) {
        UpdateStatus();
        return;
    }
    if (check->failedSide) {
        const bool wasReference = *check->failedSide == 0;
        const bool isA = wasReference != previous;
        const StatusFacts::Who who = isA ? WhoA() : WhoB();
        const QString file = isA ? builds_.A().File() : b->File();
        if (check->failure.Crashed())
            BuildFailed(FailureOf(who, file, check->failure.hosted), file, true);
        else EffectFailed(check->failure.status);
        UpdateStatus();
        return;
    }
    check->swapped = previous;
    speed_ = std::move(check);
    UpdateStatus();
}

void FrmTest::ShowPlots() {
    if (!speed_) return;
    if (plots_ == nullptr) plots_ = new SpeedDialog(this);
    const bool previous = speed_->swapped;
    const Build* b = builds_.B();
    const QString fileA = builds_.A().File();
    const QString fileB = b != nullptr ? b->File() : QString();
    plots_->Show(*speed_, StatusText::SpeedText(Facts().speed.value(), QLocale().decimalPoint()),
                 previous ? fileB : fileA, previous ? fileA : fileB, previous);
}

void FrmTest::ShowSide(Side side) {
    if (!builds_.B() || Src().hdc() == nullptr) return;
    view_.ToggleSide(side);
    DrawResult();
}

void FrmTest::RunSeries() {
    if (Src().handle() == nullptr) return;
    constexpr int kSeries = 21;
    Build& a = builds_.A();
    std::vector<API::TimeValue> series;
    for (int i = 0; i < kSeries && !failed_; ++i) {
        // A failed or skipped run ends the series; what ran is still counted.
        if (!ApplyEffect()) break;
        series.push_back(a.lastTime);
    }
    a.seriesMedian = Summarise(series).median;
    a.seriesRuns = static_cast<int>(series.size());
    DrawResult();
}

void FrmTest::Inspect(float X, float Y) {
    inspected_.reset();
    const QSize size(Src().Width(), Src().Height());
    const std::optional<QPoint> pixel =
        view_.PixelAt(QPointF(X, Y), PicSrc->Place().topLeft(), size, Preview());
    if (!pixel) return;
    StatusFacts::Inspected values;
    values.pixel = *pixel;
    const uint8_t* s = Src().PixelAt(pixel->x(), pixel->y());
    values.rgb = {s[2], s[1], s[0]};
    if (builds_.A().hasResult) values.grey = Dst().PixelAt(pixel->x(), pixel->y())[1];
    const Build* b = builds_.B();
    if (b != nullptr && b->hasResult && b->result && b->result->Width() == size.width() &&
        b->result->Height() == size.height())
        values.greyB = b->result->PixelAt(pixel->x(), pixel->y())[1];
    inspected_ = values;
}

void FrmTest::EffectFailed(int32_t status) {
    // A failing call writes nothing, so a result of this picture and its time are still in
    // place. Without one the buffer holds a copy of the source: it is cleared to the result
    // view's background, so the view shows it empty wherever it is drawn, and the caption no
    // longer shows the time of a picture that is gone.
    if (!builds_.A().hasResult) ClearResult();
    dialogs_->MessageBox(
        this, QMessageBox::Critical, QStringLiteral("Tessorin"), QStringLiteral("算法运行失败。"),
        QStringLiteral("The effect failed: %1.").arg(API::EffectStatusReason(status)));
}

void FrmTest::ClearResult() {
    setWindowTitle(QStringLiteral("Tessorin"));
    const QColor c = PicDst->palette().color(QPalette::Base);
    Dst().Fill(static_cast<uint8_t>(c.blue()), static_cast<uint8_t>(c.green()),
               static_cast<uint8_t>(c.red()));
}

void FrmTest::DrawImages() {
    // Events queued meanwhile (a click, a drag) run from the event loop once this returns,
    // never in the middle of a command.
    DrawPictures();
}

QSize FrmTest::PreviewBox() const {
    const int side = static_cast<int>(
        std::floor(kPreviewBox * devicePixelRatio() / PicSrcFrame->PictureUnit() + 1e-9));
    return QSize(std::min(side, PicSrcFrame->InnerWidth()),
                 std::min(side, PicSrcFrame->InnerHeight()));
}

bool FrmTest::DrawPictures() {
    if (Src().hdc() == nullptr) return false;
    if (Busy()) {
        // The pictures are in use by the work going on; drawn once it ends.
        redrawPending_ = true;
        return false;
    }
    redrawPending_ = false;
    QRect srcPlace;
    QRect dstPlace;
    if (Preview()) {
        const QSize box = PreviewBox();
        srcPlace = dstPlace = QRect(QPoint(0, 0), box);
        view_.FitPreview(QSize(Src().Width(), Src().Height()), box);
    } else {
        if (view_.Zoomed()) {
            PicSrc->Clear();
            PicDst->Clear();
            DrawZoomed();
            UpdateStatus();
            return true;
        }
        // Centred in the viewport; an offset ending in .5 goes to the even pixel.
        auto centre = [](Viewport* frame, int width, int height) {
            const float left = static_cast<float>(frame->InnerWidth() - width) / 2;
            const float top = static_cast<float>(frame->InnerHeight() - height) / 2;
            return QRect(RoundEven(left), RoundEven(top), width, height);
        };
        srcPlace = centre(PicSrcFrame, Src().Width(), Src().Height());
        dstPlace = centre(PicDstFrame, Dst().Width(), Dst().Height());
    }
    DrawViews({{PicSrc, srcPlace, &Src()}, {PicDst, dstPlace, &Shown()}});
    PicDst->Refresh();
    UpdateStatus();
    PicSrc->Refresh();
    return true;
}

void FrmTest::DrawView(platform::DeviceContext* dc, Cimage& image, bool preview) {
    if (preview) {
        const QRect fitted = view_.Preview();
        image.Render(dc, fitted.x(), fitted.y(), fitted.width(), fitted.height(), 0, 0,
                     image.Width(), image.Height());
    } else {
        image.Render(dc, 0, 0, image.Width(), image.Height(), 0, 0, image.Width(), image.Height());
    }
}

void FrmTest::DrawViews(const std::vector<Drawing>& drawings) {
    // Each view's surface holds only what its frame shows, so this copies at most a frame's
    // worth of pixels from each picture, however large the picture is.
    const bool preview = Preview();
    for (const Drawing& d : drawings) {
        d.view->Clear();
        d.view->SetPlace(d.place);
        DrawView(d.view->hdc(), *d.image, preview);
    }
}

void FrmTest::DrawMoved() {
    // While work runs the pictures may be written; the layout that moved the views draws
    // them again once it ends.
    if (Busy() || Preview() || view_.Zoomed()) return;
    DrawView(PicSrc->hdc(), Src(), false);
    DrawView(PicDst->hdc(), Shown(), false);
    PicSrc->Refresh();
    PicDst->Refresh();
}

bool FrmTest::Large() { return int64_t{Src().Width()} * Src().Height() >= kWorkerPixels; }

void FrmTest::Offload(StatusFacts::Work what, const std::function<void()>& work) {
    if (Large() && !Busy()) RunBusy(what, {}, work);
    else work();
}

void FrmTest::RunEffects(const std::function<void(std::stop_token)>& work) {
    if (builds_.Hosted()) RunStoppable(StatusFacts::Work::Running, {}, work);
    else Offload(StatusFacts::Work::Running, [&work] { work({}); });
}

void FrmTest::RunBusy(StatusFacts::Work what, const QString& file,
                      const std::function<void()>& work) {
    RunWork(
        what, file, [&work](std::stop_token) { work(); }, false);
}

void FrmTest::RunStoppable(StatusFacts::Work what, const QString& file,
                           const std::function<void(std::stop_token)>& work) {
    RunWork(what, file, work, true);
}

void FrmTest::RunWork(StatusFacts::Work what, const QString& file,
                      const std::function<void(std::stop_token)>& work, bool stoppable) {
    // A window that is closing starts nothing more.
    if (closeAfterWork_) return;
    work_ = what;
    workFile_ = file;
    QWidget* focus = focusWidget();
    const std::array<QWidget*, 5> controls{CmdOpen, CmdSave, Command1, ChkPreview, Radius};
    const auto lookBusy = [&] {
        busyLook_ = true;
        for (QWidget* control : controls) control->setEnabled(false);
        if (stoppable) {
            CmdStop->show();
            PlaceStatus();
        }
        UpdateStatus();
    };
    // Stoppable work is quick as a rule (a run in a host): it looks busy only once it has
    // taken a moment. The elapsed time in the status goes on counting meanwhile.
    QTimer look;
    look.setSingleShot(true);
    connect(&look, &QTimer::timeout, this, lookBusy);
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, this, [this] {
        if (busyLook_) UpdateStatus();
    });
    if (stoppable) look.start(WorkRunner::kBusyLookMs);
    else lookBusy();
    tick.start();
    std::stop_source stop;
    std::exception_ptr error;
    try {
        runner_.Run([&] { work(stop.get_token()); },
                    stoppable ? std::function<void()>([&stop] { stop.request_stop(); })
                              : std::function<void()>());
    } catch (...) {
        error = std::current_exception();
    }
    look.stop();
    tick.stop();
    if (busyLook_) {
        busyLook_ = false;
        for (QWidget* control : controls) control->setEnabled(true);
        if (CmdStop->isVisible()) {
            CmdStop->hide();
            PlaceStatus();
        }
        if (focus != nullptr) focus->setFocus();
    }
    work_ = StatusFacts::Work::None;
    workFile_.clear();
    UpdateStatus();
    if (closeAfterWork_) {
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (error) std::rethrow_exception(error);
    if (redrawPending_) {
        // A new layout came while the pictures were in use: drawn from the event loop.
        QTimer::singleShot(0, this, [this] {
            Guarded([this] {
                if (redrawPending_ && !Busy()) DrawPictures();
            });
        });
    }
    if (!pendingReloads_.isEmpty())
        QTimer::singleShot(0, this, [this] { Guarded([this] { TakeReloads(); }); });
}

Cimage& FrmTest::Shown() {
    if (view_.Flipped()) return Src();
    const Build* b = builds_.B();
    if (view_.Shows() == Side::B && b != nullptr && b->hasResult && b->result) return *b->result;
    if (view_.Shows() == Side::Difference) {
        if (Cimage* difference = builds_.Difference(QSize(Src().Width(), Src().Height())))
            return *difference;
    }
    return Dst();
}

bool FrmTest::Preview() const { return ChkPreview->checkState() == Qt::Checked; }

QSize FrmTest::FrameSize() const {
    return QSize(PicSrcFrame->InnerWidth(), PicSrcFrame->InnerHeight());
}

void FrmTest::DrawZoomed(bool sourceToo) {
    if (Busy()) {
        redrawPending_ = true;
        return;
    }
    const QSize frame = FrameSize();
    const QSize size(Src().Width(), Src().Height());
    view_.KeepCovering(size, frame);
    const double factor = view_.Zoom();
    const QPointF corner = view_.Corner();
    const QRect covered = zoom::Covered(size, factor, corner, frame);
    std::vector<std::pair<ImageView*, Cimage*>> views;
    if (sourceToo) views.emplace_back(PicSrc, &Src());
    views.emplace_back(PicDst, &Shown());
    const auto pixels = [](const Cimage& image) {
        return zoom::Pixels{image.Pointer(), image.Width(), image.Height(), image.Stride()};
    };
    const int64_t read =
        zoom::PixelsRead(size, factor, covered) * static_cast<int64_t>(views.size());
    if (read < kDrawingPixels) {
        for (const auto& [view, image] : views) {
            view->SetPlace(covered);
            if (const platform::BitmapSection* surface = view->Surface())
                zoom::Draw(pixels(*image), factor, corner, covered, *surface);
            view->Refresh();
        }
        return;
    }
    // Far below 1 on a large picture each frame pixel is the mean of many picture pixels:
    // drawn on worker threads, every core sharing the rows, into new surfaces the views
    // take once the work ends. Until then they stay where they were, showing what they
    // showed.
    std::vector<std::unique_ptr<platform::BitmapSection>> surfaces(views.size());
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    RunBusy(StatusFacts::Work::Drawing, {}, [&] {
        for (size_t i = 0; i < views.size(); ++i) {
            surfaces[i] = platform::BitmapSection::Create(covered.width(), covered.height());
            if (surfaces[i])
                zoom::Draw(pixels(*views[i].second), factor, corner, covered, *surfaces[i],
                           threads);
        }
    });
    // A surface that could not be had: the view makes its own, empty, on use.
    for (size_t i = 0; i < views.size(); ++i) {
        views[i].first->SetPlace(covered);
        views[i].first->Adopt(std::move(surfaces[i]));
    }
}

void FrmTest::ZoomBy(int steps, QPointF anchor) {
    if (Preview() || Src().hdc() == nullptr) return;
    const QSize frame = FrameSize();
    const QSize size(Src().Width(), Src().Height());
    if (!view_.ZoomBy(steps, anchor, size, frame, QPointF(PicSrc->Left(), PicSrc->Top()))) return;
    if (view_.Zoomed()) {
        DrawZoomed();
        UpdateStatus();
        return;
    }
    // Back at 1:1 the views are whole pictures again, placed where the zoom left them.
    DrawPictures();
    const QPointF kept = zoom::Kept(view_.Corner(), QSizeF(size), frame);
    for (ImageView* view : {PicSrc, PicDst}) view->Move(RoundEven(kept.x()), RoundEven(kept.y()));
    DrawMoved();
}

void FrmTest::ZoomCentre(int steps) {
    ZoomBy(steps, QPointF(PicSrcFrame->InnerWidth(), PicSrcFrame->InnerHeight()) / 2);
}

void FrmTest::ZoomReset() {
    if (view_.ResetZoom()) DrawPictures();
}

void FrmTest::PanBy(QPoint by) {
    if (Preview() || Src().hdc() == nullptr) return;
    if (view_.Zoomed()) {
        view_.PanBy(-QPointF(by));
        DrawZoomed();
        return;
    }
    const QSize frame = FrameSize();
    const QPointF kept = zoom::Kept(QPointF(PicSrc->Left(), PicSrc->Top()) - QPointF(by),
                                    QSizeF(Src().Width(), Src().Height()), frame);
    for (ImageView* view : {PicSrc, PicDst}) view->Move(RoundEven(kept.x()), RoundEven(kept.y()));
    DrawMoved();
}

bool FrmTest::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift is part of typing + on many keyboards; the keypad's keys count as the others.
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
    const Command command = KeyTable::PictureCommand(QKeySequence(key->key()));
    if (command == Command::None) return false;
    RunCommand(command);
    return true;
}

void FrmTest::contextMenuEvent(QContextMenuEvent* event) {
    // The right button over either picture, or the menu key on a focused one, lists the keys.
    const QPoint at = event->pos();
    if (!PicSrcFrame->geometry().contains(at) && !PicDstFrame->geometry().contains(at)) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    Guarded([this] { ShowKeyList(); });
}

void FrmTest::ShowKeyList() {
    if (keyList_ == nullptr) {
        keyList_ = Named(new QDialog(this), "KeyList");
        keyList_->setWindowTitle(tr("Keys"));
        auto* text = Named(new QLabel(KeyTable::KeyListHtml(), keyList_), "KeyListText");
        text->setTextFormat(Qt::RichText);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, keyList_);
        connect(buttons, &QDialogButtonBox::rejected, keyList_, &QDialog::reject);
        auto* layout = new QVBoxLayout(keyList_);
        layout->addWidget(text);
        layout->addWidget(buttons);
    }
    // Not modal: the list can stay open beside the window while the keys are tried.
    keyList_->show();
    keyList_->raise();
    keyList_->activateWindow();
}

QWidget* FrmTest::FocusShown() const {
    const QWidget* focus = focusWidget();
    if (focus == nullptr || !focus->hasFocus()) return nullptr;
    if (focus == PicSrcFrame || focus == PicSrc) return PicSrcFrame;
    if (focus == PicDstFrame || focus == PicDst) return PicDstFrame;
    if (focus == Radius) return Radius;
    return nullptr;
}

void FrmTest::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    const QWidget* shown = FocusShown();
    if (shown == nullptr) return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(QRectF(shown->geometry()).adjusted(-2, -2, 2, 2));
}

void FrmTest::wheelView(int Delta, float X, float Y) {
    Guarded([&] {
        if (Busy()) return;
        const int steps = view_.WheelSteps(Delta);
        if (steps != 0) ZoomBy(steps, QPointF(PicSrc->Left() + X, PicSrc->Top() + Y));
    });
}

void FrmTest::Flip() {
    if (Src().hdc() == nullptr) return;
    view_.Flip();
    DrawResult();
}

StatusFacts FrmTest::Facts() const {
    StatusFacts facts;
    facts.work = work_;
    facts.workFile = workFile_;
    // The elapsed time once the work looks busy, or has taken a second.
    if (work_ != StatusFacts::Work::None && (busyLook_ || runner_.Elapsed() >= 1000)) {
        facts.workMs = runner_.Elapsed();
        facts.stoppable = runner_.Stoppable();
    }
    facts.failure = failure_;
    facts.reloaded = reloaded_;
    facts.reloadedAt = reloadedAt_;
    facts.saved = saved_;
    const Build& a = builds_.A();
    const Build* b = builds_.B();
    const bool previous = b != nullptr && builds_.RoleOfB() == Builds::Role::Previous;
    if (view_.Flipped()) facts.right = StatusFacts::Right::Source;
    else if (b == nullptr) facts.right = StatusFacts::Right::Result;
    else if (view_.Shows() == Side::B)
        facts.right = previous ? StatusFacts::Right::Previous : StatusFacts::Right::ResultB;
    else if (view_.Shows() == Side::Difference) facts.right = StatusFacts::Right::Difference;
    else facts.right = previous ? StatusFacts::Right::New : StatusFacts::Right::ResultA;
    if (!Preview()) facts.zoom = view_.Zoom();
    if (a.hasResult && a.resultLength != Radius->value()) facts.otherLength = a.resultLength;
    facts.runs = Summarise(a.runs);
    if (b != nullptr && a.hasResult) {
        StatusFacts::Other other;
        other.timeA = a.lastTime;
        other.ran = b->hasResult;
        other.timeB = b->lastTime;
        other.differing = builds_.Looks().Share();
        other.failure = b->status;
        other.previous = previous;
        facts.other = other;
    }
    if (speed_) {
        StatusFacts::Speed speed;
        speed.verdict = speed_->measurement.figures.verdict;
        speed.ratio = speed_->measurement.figures.ratio;
        speed.interval = speed_->measurement.figures.interval;
        speed.previous = speed_->swapped;
        const API::SideBySide& m = speed_->measurement;
        speed.machineBusy = m.MachineBusy();
        speed.othersPercent = m.othersShare >= 0 ? int(std::lround(100 * m.othersShare)) : -1;
        speed.waited = m.interfered;
        speed.blocks = int(m.blocks.size());
        speed.budgetSpent = m.budgetSpent;
        speed.budgetSeconds = double(speed_->settings.budget) / double(1000 * API::kTimeUnitsPerMs);
        facts.speed = speed;
    }
    facts.seriesRuns = a.seriesRuns;
    facts.seriesMedian = a.seriesMedian;
    facts.inspected = inspected_;
    return facts;
}

QString FrmTest::LineLengthName(int value) { return tr("Line length %1").arg(value); }

void FrmTest::Describe(QWidget* control, const QString& name, const QString& toolTip) {
    // Set only what changed: each change is announced to screen readers.
    if (control->accessibleName() != name) control->setAccessibleName(name);
    if (control->toolTip() == toolTip && !control->accessibleDescription().isEmpty()) return;
    control->setToolTip(toolTip);
    // The tooltip is rich text; a screen reader reads the plain text, one line per line.
    QTextDocument document;
    document.setHtml(toolTip);
    control->setAccessibleDescription(document.toPlainText());
}

void FrmTest::DescribeFrames(const StatusFacts& facts) {
    QString left = tr("Source picture");
    QString leftTitle = tr("Source picture: the picture the effect draws");
    QString right;
    QString rightTitle;
    switch (facts.right) {
        case StatusFacts::Right::Result:
            right = tr("Result");
            rightTitle = tr("Result: the effect's drawing of the source");
            break;
        case StatusFacts::Right::Source:
            right = tr("Source picture in the result frame");
            rightTitle = tr("Source picture, shown in the result frame until F is pressed again");
            break;
        case StatusFacts::Right::ResultA:
            right = tr("Result A");
            rightTitle = tr("Result A: build A's drawing of the source");
            break;
        case StatusFacts::Right::ResultB:
            right = tr("Result B");
            rightTitle = tr("Result B: build B's drawing of the source");
            break;
        case StatusFacts::Right::Difference:
            right = tr("Difference of A and B");
            rightTitle = tr("Difference: where results A and B differ, black where they agree");
            break;
        case StatusFacts::Right::New:
            right = rightTitle = tr("Result of the new build");
            break;
        case StatusFacts::Right::Previous:
            right = rightTitle = tr("Result of the previous build");
            break;
    }
    // Both frames show their pictures the same way: fitted, or 1:1 at a zoom.
    const auto view = [&facts](const QString& what) {
        if (!facts.zoom) return tr("%1, full preview").arg(what);
        return tr("%1, zoom %2 %").arg(what).arg(std::round(*facts.zoom * 1000) / 10);
    };
    left = view(left);
    right = view(right);
    for (QWidget* control : std::initializer_list<QWidget*>{PicSrcFrame, PicSrc})
        Describe(control, left, KeyTable::ToolTip(qPrintable(control->objectName()), leftTitle));
    for (QWidget* control : std::initializer_list<QWidget*>{PicDstFrame, PicDst})
        Describe(control, right, KeyTable::ToolTip(qPrintable(control->objectName()), rightTitle));
}

void FrmTest::UpdateStatus() {
    const StatusFacts facts = Facts();
    DescribeFrames(facts);
    const QString point = QLocale().decimalPoint();
    status_ = StatusText::Text(facts, point);
    const QFontMetrics metrics = LblStatus->fontMetrics();
    const int spacing = std::max(1, metrics.lineSpacing());
    const QStringList lines =
        StatusText::Lines(StatusText::Parts(facts, point), metrics, statusRoom_.width(),
                          statusRoom_.height() / spacing);
    LblStatus->setText(lines.join(QLatin1Char('\n')));
    if (lines.size() <= 1) {
        LblStatus->setGeometry(statusLine_.x(), statusLine_.y(), statusRoom_.width(),
                               statusLine_.height());
        return;
    }
    // Centred on the caption's line, kept inside the room.
    const int height = static_cast<int>(lines.size()) * spacing;
    const int centre = statusLine_.y() + statusLine_.height() / 2;
    const int top = std::clamp(centre - height / 2, statusRoom_.top(),
                               std::max(statusRoom_.top(), statusRoom_.bottom() + 1 - height));
    LblStatus->setGeometry(statusRoom_.x(), top, statusRoom_.width(), height);
}

void FrmTest::DrawResult() {
    if (view_.Zoomed() && !Preview()) DrawZoomed(false);
    else DrawViews({{PicDst, PicDst->Place(), &Shown()}});
    PicDst->Refresh();
    UpdateStatus();
}

void FrmTest::pressSource(int Button, int /*Shift*/, float X, float Y) {
    Guarded([&] {
        if (Button != 1 || Busy()) return;
        view_.Press(QPointF(X, Y), PicSrc->Place().topLeft());
    });
}

void FrmTest::moveSource(int Button, int /*Shift*/, float X, float Y) {
    Guarded([&] {
        if (Button == 0) {
            Inspect(X, Y);
            UpdateStatus();
            return;
        }
        if (Button != 1 || Preview() || Busy()) return;
        if (view_.Zoomed()) {
            // A zoomed picture follows the pointer, kept covering the frame.
            view_.DragZoomed(QPointF(X, Y), PicSrc->Place().topLeft());
            DrawZoomed();
            return;
        }
        const QPoint to = view_.DragTo(QPointF(X, Y), PicSrc->Place(), FrameSize());
        if (to == PicSrc->Place().topLeft()) return;
        for (ImageView* view : {PicSrc, PicDst}) view->Move(to.x(), to.y());
        DrawMoved();
    });
}

void FrmTest::pressResult(int Button, int Shift, float X, float Y) {
    pressSource(Button, Shift, X, Y);
}

void FrmTest::moveResult(int Button, int Shift, float X, float Y) {
    moveSource(Button, Shift, X, Y);
}
