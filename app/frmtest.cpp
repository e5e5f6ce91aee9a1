#include "frmtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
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
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "filedialogs.h"
#include "fitrectangle.h"
#include "imageview.h"
#include "linelengthbar.h"
#include "picture.h"
#include "runstatistics.h"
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

// Pictures of at least this many pixels are run and drawn on a worker thread: drawing one
// at 1:1 or running the effect on it takes tens of milliseconds or more. Smaller ones
// take a few milliseconds right on the event loop, less than a worker's round trip.
constexpr int64_t kWorkerPixels = int64_t{1} << 21;

// Whole pixels from a computed position: nearest, halves to the even neighbour.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

FrmTest::FrmTest(QStringList libraryFolders, std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : FrmTest(API::EffectLibrary(std::move(libraryFolders)), std::move(dialogs), parent) {}

FrmTest::FrmTest(API::EffectLibrary library, std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent), library_(std::move(library)), dialogs_(std::move(dialogs)) {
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

    // One shared sample picture for both views: the same image, decoded once.
    const std::shared_ptr<const platform::Picture> sample =
        platform::Picture::FromFile(QStringLiteral(":/sample.jpg"));
    PicSrc->SetPicture(sample);
    PicDst->SetPicture(sample);

    setTabOrder(CmdOpen, CmdSave);
    setTabOrder(CmdSave, PicSrcFrame);
    setTabOrder(PicSrcFrame, PicSrc);
    setTabOrder(PicSrc, PicDstFrame);
    setTabOrder(PicDstFrame, PicDst);
    setTabOrder(PicDst, ChkPreview);
    setTabOrder(ChkPreview, Radius);
    setTabOrder(Radius, Command1);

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
    // The status text takes the free end of the row, right of the widest line length.
    PlaceLabel(LblStatus, kStatusLeft);
    LblStatus->resize(std::max(0, client.width() - kStatusLeft - 15), LblStatus->height());
    PicSrc->Reposition();
    PicDst->Reposition();
    // Pictures already shown are laid out again in the new frames.
    DrawPictures();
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
    // A key is a click on its button: the same handler runs, and nothing happens while the
    // button is disabled.
    const std::pair<QKeySequence, QPushButton*> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), CmdOpen},
        {QKeySequence(Qt::CTRL | Qt::Key_S), CmdSave},
        {QKeySequence(Qt::Key_F5), Command1},
    };
    for (const auto& [key, button] : keys)
        connect(new QShortcut(key, this), &QShortcut::activated, button, &QPushButton::click);
    const std::pair<QKeySequence, std::function<void()>> actions[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { ZoomCentre(1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { ZoomCentre(1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { ZoomCentre(-1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_0), [this] { ZoomReset(); }},
        {QKeySequence(Qt::Key_F), [this] { Flip(); }},
        {QKeySequence(Qt::Key_B), [this] { ShowSide(Side::B); }},
        {QKeySequence(Qt::Key_D), [this] { ShowSide(Side::Difference); }},
        {QKeySequence(Qt::SHIFT | Qt::Key_F5), [this] { RunSeries(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); }},
    };
    for (const auto& [key, action] : actions) {
        connect(new QShortcut(key, this), &QShortcut::activated, this,
                [this, run = action] { Guarded(run); });
    }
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

Cimage& FrmTest::Dst() {
    if (!DstImage) DstImage = std::make_shared<Cimage>();
    return *DstImage;
}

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
    if (picture.isEmpty()) return Load();
    Guarded([this] {
        Src().LoadPictureFromStdPicture(PicSrc->Picture());
        Dst().LoadPictureFromStdPicture(PicDst->Picture());
        PicSrc->SetPicture(nullptr);
        PicDst->SetPicture(nullptr);
    });
    QTimer::singleShot(0, this, [this, picture] {
        Guarded([this, &picture] {
            if (OpenPicture(picture)) return;
            ApplyEffect();
            DrawImages();
        });
    });
    return !failed_;
}

void FrmTest::closeEvent(QCloseEvent* event) {
    Guarded([this] {
        Src().DisposeResource();
        Dst().DisposeResource();
        SrcImage.reset();
        DstImage.reset();
    });
    event->accept();
}

void FrmTest::openFile() {
    Guarded([this] {
        const QString path = dialogs_->OpenFileName(this, kOpenFilter, QStringLiteral("选择图像"));
        if (!path.isEmpty()) OpenPicture(path);
    });
}

bool FrmTest::OpenPicture(const QString& path) {
    // The picture is decoded and copied into new buffers first, so a file that cannot be
    // opened leaves both pictures, the caption and the display as they were.
    // Decoding a large picture takes seconds: it runs off the event loop.
    QString reason;
    bool opened = false;
    try {
        std::shared_ptr<Cimage> source;
        std::shared_ptr<Cimage> result;
        RunBusy(QStringLiteral("opening %1 …").arg(QFileInfo(path).fileName()), [&] {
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
            DstImage = std::move(result);
            pictureName_ = QFileInfo(path).completeBaseName();
            hasResult_ = false;
            hasResultB_ = false;
            statusB_ = 0;
            zoom_ = 1;
            runs_.clear();
            seriesMedian_ = 0;
            inspected_.clear();
            doneText_.clear();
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
    ApplyEffect();
    DrawImages();
    return true;
}

void FrmTest::saveFile() {
    Guarded([this] {
        const QString chosen = dialogs_->SaveFileName(this, QStringLiteral("Png Images|*.Png"),
                                                      QStringLiteral("保存图像"),
                                                      pictureName_ + QStringLiteral("-pencil"));
        if (chosen.isEmpty()) return;
        const QString target = API::PngSaveName(chosen);
        QString reason = QStringLiteral("The effect has not made a result of this picture.");
        bool saved = false;
        if (hasResult_) {
            // Writing a large PNG takes seconds: it runs off the event loop, on a buffer the
            // worker holds while it writes.
            const std::shared_ptr<Cimage> result = DstImage;
            const QString name = QFileInfo(target).fileName();
            RunBusy(QStringLiteral("saving %1 …").arg(name),
                    [&] { saved = result->SavePictureToFile(target, &reason); });
            if (saved) doneText_ = QStringLiteral("saved %1").arg(name);
            UpdateStatus();
        }
        if (!saved) {
            dialogs_->MessageBox(this, QMessageBox::Critical, QStringLiteral("Tessorin"),
                                 QStringLiteral("图像保存失败。"), FileAndReason(target, reason));
        }
    });
}

void FrmTest::dragEnterEvent(QDragEnterEvent* event) {
    if (busy_) return;
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FrmTest::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty() || busy_) return;
    event->acceptProposedAction();
    // Opened once the drop has been answered: the program the file came from waits for the
    // answer, and the open runs the effect and may show a message box.
    QTimer::singleShot(0, this, [this, path] {
        Guarded([this, &path] {
            if (!busy_) OpenPicture(path);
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
        ApplyEffect();
        DrawResult();
    });
}

void FrmTest::showLineLength(int value) {
    Guarded([this, value] {
        LblInfo[1]->setText(QString::number(value));
        PlaceLabel(LblInfo[1], LblInfo[1]->x());
        UpdateStatus();
    });
}

void FrmTest::switchPreview() {
    Guarded([this] {
        // The preview has no zoom; unchecked, the pictures are at 1:1 again.
        zoom_ = 1;
        DrawImages();
    });
}

void FrmTest::ApplyEffect() {
    if (Src().handle() == nullptr) return;
    // The bar's value is a 16-bit line length, widened with its sign.
    const int32_t lineLength = static_cast<int16_t>(Radius->value());
    // Only the call itself is timed, wherever it runs.
    API::EffectRun run;
    OtherRun other;
    Cimage& src = Src();
    Cimage& dst = Dst();
    Offload(QStringLiteral("running the effect …"), [&] {
        run = API::RunEffect(library_, src, dst, lineLength);
        if (other_ && run.called && run.status == CORVEXA_OK)
            other = RunOther(src, dst, lineLength);
    });
    if (other.run.called) {
        DstB = other.result;
        hasResultB_ = other.run.status == CORVEXA_OK;
        statusB_ = other.run.status;
        timeB_ = other.run.elapsed;
        looks_ = other.looks;
        difference_ = other.difference;
    }
    if (!run.called) return;
    if (run.status != CORVEXA_OK) {
        EffectFailed(run.status);
        return;
    }
    if (lineLength != resultLength_) {
        runs_.clear();
        seriesMedian_ = 0;
    }
    hasResult_ = true;
    resultLength_ = lineLength;
    runs_.push_back(run.elapsed);
    lastEffectTime_ = run.elapsed;
    setWindowTitle(API::ElapsedCaption(run.elapsed, QLocale().decimalPoint()));
}

void FrmTest::CompareWith(API::EffectLibrary other) {
    other_ = std::make_unique<API::EffectLibrary>(std::move(other));
    // The same file as A's would otherwise share A's instance, state and threads.
    other_->KeepApartFrom(library_);
}

FrmTest::OtherRun FrmTest::RunOther(Cimage& src, Cimage& dst, int32_t lineLength) {
    OtherRun other;
    other.result = DstB;
    if (!other.result || other.result->Width() != src.Width() ||
        other.result->Height() != src.Height())
        other.result = src.Clone();
    other.run = API::RunEffect(*other_, src, *other.result, lineLength);
    if (!other.run.called || other.run.status != CORVEXA_OK) return other;
    other.looks = API::CompareLooks(dst, *other.result);
    // The difference as the command line writes it, grey in all three channels.
    const QImage grey = API::DifferenceImage(dst, *other.result);
    auto difference = std::make_shared<Cimage>();
    if (grey.isNull() || !difference->CreateNewImage(grey.width(), grey.height())) return other;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* from = grey.constScanLine(y);
        uint8_t* to = difference->Row(y);
        for (int x = 0; x < grey.width(); ++x) std::fill_n(to + 3 * x, 3, from[x]);
    }
    other.difference = std::move(difference);
    return other;
}

void FrmTest::ShowSide(Side side) {
    if (!other_ || Src().hdc() == nullptr) return;
    side_ = side_ == side ? Side::A : side;
    flipped_ = false;
    DrawResult();
}

void FrmTest::RunSeries() {
    if (Src().handle() == nullptr) return;
    constexpr int kSeries = 21;
    std::vector<API::TimeValue> series;
    for (int i = 0; i < kSeries && !failed_; ++i) {
        const size_t before = runs_.size();
        ApplyEffect();
        // A failed or skipped run ends the series; what ran is still counted.
        if (runs_.size() != before + 1 || !hasResult_) break;
        series.push_back(runs_.back());
    }
    seriesMedian_ = Summarise(series).median;
    DrawResult();
}

void FrmTest::Inspect(float X, float Y) {
    inspected_.clear();
    const int width = Src().Width();
    const int height = Src().Height();
    if (width < 1 || height < 1) return;
    double x = 0;
    double y = 0;
    if (ChkPreview->checkState() == Qt::Checked) {
        if (PreviewWidth < 1 || PreviewHeight < 1) return;
        x = (X - PreviewLeft) * width / double(PreviewWidth);
        y = (Y - PreviewTop) * height / double(PreviewHeight);
    } else if (zoom_ != 1) {
        x = (PicSrc->Left() + X - corner_.x()) / zoom_;
        y = (PicSrc->Top() + Y - corner_.y()) / zoom_;
    } else {
        x = X;
        y = Y;
    }
    const int px = static_cast<int>(std::floor(x));
    const int py = static_cast<int>(std::floor(y));
    if (px < 0 || py < 0 || px >= width || py >= height) return;
    const uint8_t* s = Src().PixelAt(px, py);
    inspected_ =
        QStringLiteral("x %1 y %2 · RGB %3 %4 %5").arg(px).arg(py).arg(s[2]).arg(s[1]).arg(s[0]);
    if (hasResult_) {
        const uint8_t* d = Dst().PixelAt(px, py);
        inspected_ += QStringLiteral(" · grey %1").arg(d[1]);
    }
    if (other_ && hasResultB_ && DstB && DstB->Width() == width && DstB->Height() == height)
        inspected_ += QStringLiteral(" · B grey %1").arg(DstB->PixelAt(px, py)[1]);
}

void FrmTest::EffectFailed(int32_t status) {
    // A failing call writes nothing, so a result of this picture and its time are still in
    // place. Without one the buffer holds a copy of the source: it is cleared to the result
    // view's background, so the view shows it empty wherever it is drawn, and the caption no
    // longer shows the time of a picture that is gone.
    if (!hasResult_) {
        setWindowTitle(QStringLiteral("Tessorin"));
        const QColor c = PicDst->palette().color(QPalette::Base);
        Dst().Fill(static_cast<uint8_t>(c.blue()), static_cast<uint8_t>(c.green()),
                   static_cast<uint8_t>(c.red()));
    }
    dialogs_->MessageBox(
        this, QMessageBox::Critical, QStringLiteral("Tessorin"), QStringLiteral("算法运行失败。"),
        QStringLiteral("The effect failed: %1.").arg(API::EffectStatusReason(status)));
}

void FrmTest::DrawImages() {
    if (!DrawPictures()) return;
    // Handlers of events queued meanwhile (a click, a drag) run before this returns.
    QCoreApplication::processEvents();
}

QSize FrmTest::PreviewBox() const {
    const int side = static_cast<int>(
        std::floor(kPreviewBox * devicePixelRatio() / PicSrcFrame->PictureUnit() + 1e-9));
    return QSize(std::min(side, PicSrcFrame->InnerWidth()),
                 std::min(side, PicSrcFrame->InnerHeight()));
}

bool FrmTest::DrawPictures() {
    if (Src().hdc() == nullptr) return false;
    if (busy_) {
        // The pictures are in use by the work going on; drawn once it ends.
        redrawPending_ = true;
        return false;
    }
    redrawPending_ = false;
    QRect srcPlace;
    QRect dstPlace;
    if (ChkPreview->checkState() == Qt::Checked) {
        const QSize box = PreviewBox();
        srcPlace = dstPlace = QRect(QPoint(0, 0), box);
        API::FitRectangle(Src().Width(), Src().Height(), box.width(), box.height(), PreviewLeft,
                          PreviewTop, PreviewWidth, PreviewHeight);
    } else {
        if (zoom_ != 1) {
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
        image.Render(dc, PreviewLeft, PreviewTop, PreviewWidth, PreviewHeight, 0, 0, image.Width(),
                     image.Height());
    } else {
        image.Render(dc, 0, 0, image.Width(), image.Height(), 0, 0, image.Width(), image.Height());
    }
}

void FrmTest::DrawViews(const std::vector<Drawing>& drawings) {
    const bool preview = ChkPreview->checkState() == Qt::Checked;
    if (!Large()) {
        for (const Drawing& d : drawings) {
            d.view->Clear();
            d.view->SetPlace(d.place);
            DrawView(d.view->hdc(), *d.image, preview);
        }
        return;
    }
    const QColor background = PicSrc->palette().color(QPalette::Base);
    std::vector<std::unique_ptr<platform::BitmapSection>> surfaces(drawings.size());
    Offload(QStringLiteral("drawing …"), [&] {
        for (size_t i = 0; i < drawings.size(); ++i) {
            const Drawing& d = drawings[i];
            auto surface = platform::BitmapSection::Create(d.place.width(), d.place.height());
            if (!surface) continue;
            // The preview covers only part of its box; 1:1 covers the whole surface.
            if (preview) ImageView::Fill(*surface, background);
            const auto dc = platform::CreateCompatibleDC();
            dc->Select(surface.get());
            DrawView(dc.get(), *d.image, preview);
            dc->Select(nullptr);
            surfaces[i] = std::move(surface);
        }
    });
    for (size_t i = 0; i < drawings.size(); ++i) {
        drawings[i].view->SetPlace(drawings[i].place);
        // A surface that could not be had: the view makes its own, empty, on use.
        drawings[i].view->Adopt(std::move(surfaces[i]));
    }
}

bool FrmTest::Large() { return int64_t{Src().Width()} * Src().Height() >= kWorkerPixels; }

void FrmTest::Offload(const QString& what, const std::function<void()>& work) {
    if (Large() && !busy_) RunBusy(what, work);
    else work();
}

Cimage& FrmTest::Shown() {
    if (flipped_) return Src();
    if (side_ == Side::B && hasResultB_ && DstB) return *DstB;
    if (side_ == Side::Difference && hasResultB_ && difference_ &&
        difference_->Width() == Src().Width() && difference_->Height() == Src().Height())
        return *difference_;
    return Dst();
}

void FrmTest::DrawZoomed() {
    const QSize frame(PicSrcFrame->InnerWidth(), PicSrcFrame->InnerHeight());
    const QSize size(Src().Width(), Src().Height());
    corner_ = zoom::Kept(corner_, QSizeF(size) * zoom_, frame);
    const QRect covered = zoom::Covered(size, zoom_, corner_, frame);
    const std::pair<ImageView*, Cimage*> views[] = {{PicSrc, &Src()}, {PicDst, &Shown()}};
    for (const auto& [view, image] : views) {
        view->SetPlace(covered);
        if (const platform::BitmapSection* surface = view->Surface())
            zoom::Draw({image->Pointer(), image->Width(), image->Height(), image->Stride()}, zoom_,
                       corner_, covered, *surface);
        view->Refresh();
    }
}

void FrmTest::ZoomBy(int steps, QPointF anchor) {
    if (ChkPreview->checkState() == Qt::Checked || Src().hdc() == nullptr) return;
    const QSize frame(PicSrcFrame->InnerWidth(), PicSrcFrame->InnerHeight());
    const QSize size(Src().Width(), Src().Height());
    const double to = zoom::Stepped(zoom_, steps, zoom::Smallest(size, frame));
    if (to == zoom_) return;
    const QPointF corner = zoom_ == 1 ? QPointF(PicSrc->Left(), PicSrc->Top()) : corner_;
    corner_ = zoom::About(corner, zoom_, to, anchor);
    zoom_ = to;
    if (zoom_ != 1) {
        DrawZoomed();
        UpdateStatus();
        return;
    }
    // Back at 1:1 the views hold whole pictures again, placed where the zoom left them.
    DrawPictures();
    const QPointF kept = zoom::Kept(corner_, QSizeF(size), frame);
    for (ImageView* view : {PicSrc, PicDst}) view->Move(RoundEven(kept.x()), RoundEven(kept.y()));
}

void FrmTest::ZoomCentre(int steps) {
    ZoomBy(steps, QPointF(PicSrcFrame->InnerWidth(), PicSrcFrame->InnerHeight()) / 2);
}

void FrmTest::ZoomReset() {
    if (zoom_ == 1) return;
    zoom_ = 1;
    DrawPictures();
}

void FrmTest::PanBy(QPoint by) {
    if (ChkPreview->checkState() == Qt::Checked || Src().hdc() == nullptr) return;
    if (zoom_ != 1) {
        corner_ -= QPointF(by);
        DrawZoomed();
        return;
    }
    const QSize frame(PicSrcFrame->InnerWidth(), PicSrcFrame->InnerHeight());
    const QPointF kept = zoom::Kept(QPointF(PicSrc->Left(), PicSrc->Top()) - QPointF(by),
                                    QSizeF(Src().Width(), Src().Height()), frame);
    for (ImageView* view : {PicSrc, PicDst}) view->Move(RoundEven(kept.x()), RoundEven(kept.y()));
}

bool FrmTest::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
    // A step of an eighth of the frame, so a few presses cross it.
    const int step = std::max(1, PicSrcFrame->InnerWidth() / 8);
    bool handled = true;
    Guarded([&] {
        switch (key->key()) {
            case Qt::Key_Left:
                PanBy({-step, 0});
                break;
            case Qt::Key_Right:
                PanBy({step, 0});
                break;
            case Qt::Key_Up:
                PanBy({0, -step});
                break;
            case Qt::Key_Down:
                PanBy({0, step});
                break;
            case Qt::Key_Plus:
            case Qt::Key_Equal:
                ZoomCentre(1);
                break;
            case Qt::Key_Minus:
                ZoomCentre(-1);
                break;
            default:
                handled = false;
        }
    });
    return handled;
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
        wheelRest_ += Delta;
        const int steps = wheelRest_ / 120;
        wheelRest_ -= steps * 120;
        if (steps != 0) ZoomBy(steps, QPointF(PicSrc->Left() + X, PicSrc->Top() + Y));
    });
}

void FrmTest::Flip() {
    if (Src().hdc() == nullptr) return;
    flipped_ = !flipped_;
    DrawResult();
}

void FrmTest::RunBusy(const QString& what, const std::function<void()>& work) {
    busy_ = true;
    busyText_ = what;
    UpdateStatus();
    QWidget* focus = focusWidget();
    const std::array<QWidget*, 5> controls{CmdOpen, CmdSave, Command1, ChkPreview, Radius};
    for (QWidget* control : controls) control->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    std::exception_ptr error;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Paints, timers and the window manager's messages go on; clicks and keys wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QGuiApplication::restoreOverrideCursor();
    for (QWidget* control : controls) control->setEnabled(true);
    if (focus != nullptr) focus->setFocus();
    busy_ = false;
    busyText_.clear();
    UpdateStatus();
    if (error) std::rethrow_exception(error);
    if (redrawPending_) {
        // A new layout came while the pictures were in use: drawn from the event loop.
        QTimer::singleShot(0, this, [this] {
            Guarded([this] {
                if (redrawPending_ && !busy_) DrawPictures();
            });
        });
    }
}

void FrmTest::UpdateStatus() {
    QStringList parts;
    if (!busyText_.isEmpty()) parts << busyText_;
    if (!doneText_.isEmpty()) parts << doneText_;
    if (flipped_) parts << QStringLiteral("right: source");
    else if (!other_) parts << QStringLiteral("right: result");
    else if (side_ == Side::B) parts << QStringLiteral("right: result B");
    else if (side_ == Side::Difference) parts << QStringLiteral("right: difference");
    else parts << QStringLiteral("right: result A");
    if (ChkPreview->checkState() != Qt::Checked)
        parts << QStringLiteral("zoom %1 %").arg(std::round(zoom_ * 1000) / 10);
    if (hasResult_ && resultLength_ != Radius->value())
        parts << QStringLiteral("result: length %1").arg(resultLength_);
    const QString point = QLocale().decimalPoint();
    if (!runs_.empty()) {
        const RunStatistics s = Summarise(runs_);
        parts << QStringLiteral("last %1 · median %2 · min %3 ms (%4 %5)")
                     .arg(API::FormatElapsed(s.last, point), API::FormatElapsed(s.median, point),
                          API::FormatElapsed(s.least, point))
                     .arg(s.count)
                     .arg(s.count == 1 ? QStringLiteral("run") : QStringLiteral("runs"));
    }
    if (other_ && hasResult_) {
        if (hasResultB_) {
            parts << QStringLiteral("A %1 ms · B %2 ms · B/A %3 · %4 % differ")
                         .arg(API::FormatElapsed(lastEffectTime_, point),
                              API::FormatElapsed(timeB_, point))
                         .arg(lastEffectTime_ > 0 ? double(timeB_) / double(lastEffectTime_) : 0.0,
                              0, 'f', 2)
                         .arg(looks_.Share() * 100, 0, 'g', 3);
        } else if (statusB_ != 0) {
            parts << QStringLiteral("B failed: %1").arg(API::EffectStatusReason(statusB_));
        }
    }
    if (seriesMedian_ != 0)
        parts << QStringLiteral("21 runs: median %1 ms")
                     .arg(API::FormatElapsed(seriesMedian_, point));
    if (!inspected_.isEmpty()) parts << inspected_;
    status_ = parts.join(QStringLiteral(" · "));
    LblStatus->setText(
        LblStatus->fontMetrics().elidedText(status_, Qt::ElideRight, LblStatus->width()));
}

void FrmTest::DrawResult() {
    if (zoom_ != 1 && ChkPreview->checkState() != Qt::Checked) DrawZoomed();
    else DrawViews({{PicDst, PicDst->Place(), &Shown()}});
    PicDst->Refresh();
    UpdateStatus();
}

void FrmTest::pressSource(int Button, int /*Shift*/, float X, float Y) {
    Guarded([&] {
        if (Button != 1) return;
        DragStartX = RoundEven(X);
        DragStartY = RoundEven(Y);
        panStart_ = QPointF(PicSrc->Left() + X, PicSrc->Top() + Y);
        panCorner_ = corner_;
    });
}

void FrmTest::moveSource(int Button, int /*Shift*/, float X, float Y) {
    Guarded([&] {
        if (Button == 0) {
            Inspect(X, Y);
            UpdateStatus();
            return;
        }
        const bool preview = ChkPreview->checkState() == Qt::Checked;
        if (Button != 1 || preview) return;
        if (zoom_ != 1) {
            // A zoomed picture follows the pointer, kept covering the frame.
            corner_ = panCorner_ + QPointF(PicSrc->Left() + X, PicSrc->Top() + Y) - panStart_;
            DrawZoomed();
            return;
        }
        const int L = PicSrc->Left();
        const int T = PicSrc->Top();
        DragLeft = RoundEven(double(L) + double(X) - DragStartX);
        DragTop = RoundEven(double(T) + double(Y) - DragStartY);

        // The left/top end clamps an overshoot to 0; the right/bottom end refuses it. A
        // view centred at a positive offset (narrower than its viewport) never moves.
        if (L <= 0) {
            if (DragLeft > 0) {
                PicSrc->Move(0, PicSrc->Top());
                PicDst->Move(0, PicDst->Top());
            } else if (PicSrcFrame->InnerWidth() - PicSrc->InnerWidth() <= DragLeft) {
                PicSrc->Move(DragLeft, PicSrc->Top());
                PicDst->Move(DragLeft, PicDst->Top());
            }
        }
        if (T <= 0) {
            if (DragTop > 0) {
                PicSrc->Move(PicSrc->Left(), 0);
                PicDst->Move(PicDst->Left(), 0);
            } else if (PicSrcFrame->InnerHeight() - PicSrc->InnerHeight() <= DragTop) {
                PicSrc->Move(PicSrc->Left(), DragTop);
                PicDst->Move(PicDst->Left(), DragTop);
            }
        }
    });
}

void FrmTest::pressResult(int Button, int Shift, float X, float Y) {
    pressSource(Button, Shift, X, Y);
}

void FrmTest::moveResult(int Button, int Shift, float X, float Y) {
    moveSource(Button, Shift, X, Y);
}
