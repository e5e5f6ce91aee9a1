/*
 * Builds the speed-and-look report as one HTML string and saves it in a single write.
 * WriteHtmlReport lays out the page in order: the style sheet, a row per library file, the machine
 * facts that ReadMachineFacts gathered, an optional overall summary, and then for each picture its
 * cases and images. Plots are drawn by the speedplots functions into inline SVG through Svg.
 * Pictures go through Png as base64 data URLs, which the page's Content-Security-Policy allows
 * while it blocks every other source.
 */
#include "htmlreport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QSysInfo>
#include <QThread>

#include "speedplots.h"

namespace Cli {

namespace {

QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

// A drawing made by `draw` on a width x height canvas, as an <svg> element.
template <class Draw>
QString Svg(int width, int height, Draw&& draw) {
    // The QPainter lives in its own block so that it is destroyed, and painting ends, before the
    // buffer is read; until then the generator may not have written the whole SVG.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    generator.setViewBox(QRect(0, 0, width, height));
    {
        QPainter painter(&generator);
        draw(painter, QRectF(0, 0, width, height));
    }
    const QString svg = QString::fromUtf8(buffer.data());
    // Only the element itself goes into the page, without the XML declaration.
    const qsizetype start = svg.indexOf(QStringLiteral("<svg"));
    // If no "<svg" is found, an empty string is returned, so the page simply has no plot there
    // instead of a broken fragment.
    return start < 0 ? QString() : svg.mid(start);
}

// An <img> holding `image` as an embedded PNG, scaled down to `longest` pixels on its
// longer side when larger (0: never).
QString Png(const QImage& image, int longest, const QString& alt, const QString& style = {}) {
    // A null image yields a placeholder paragraph instead of an empty data URL.
    if (image.isNull()) return QStringLiteral("<p>(no picture)</p>");
    QImage shown = image;
    // For example, a 1200x800 image with longest 300 is scaled to 300x200 because of
    // KeepAspectRatio. With longest 0, or an image already within the limit, it is embedded at its
    // own size.
    if (longest > 0 && std::max(image.width(), image.height()) > longest)
        shown = image.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    shown.save(&buffer, "PNG");
    return QStringLiteral("<img alt=\"%1\" style=\"%2\" src=\"data:image/png;base64,%3\">")
        .arg(Escaped(alt), style, QString::fromLatin1(buffer.data().toBase64()));
}

// Path, size, time of change and SHA-256 of a library file.
QString LibraryRow(const QString& label, const QString& path) {
    const QFileInfo info(path);
    // An unreadable file still gets a row, with this text in the digest column, so the report is
    // written anyway.
    QString digest = QStringLiteral("(not readable)");
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        digest = QString::fromLatin1(hash.result().toHex());
    }
    // The chained arg calls fill the placeholders in order: path and label take %1 and %2, the
    // byte count takes %3, and the UTC time and digest take %4 and %5.
    return QStringLiteral(
               "<tr><th>%1</th><td><code>%2</code></td><td class=\"size\">%3 bytes</td>"
               "<td class=\"time\">%4</td><td><code>%5</code></td></tr>\n")
        .arg(label, Escaped(info.absoluteFilePath()))
        .arg(info.size())
        .arg(info.lastModified().toUTC().toString(Qt::ISODate), digest);
}

// The verdict word is used both as the visible text and as a CSS class. Only words that have a
// rule in kStyle (same, slower, faster, unclear) get a background colour.
QString VerdictClass(API::Verdict verdict) {
    return QString::fromLatin1(API::VerdictWord(verdict));
}

// Kept inline because the page's policy permits only inline styles.
const char* const kStyle = R"(
body { font-family: sans-serif; margin: 24px; color: #222; max-width: 1300px; }
h1 { font-size: 22px; } h2 { font-size: 18px; margin-top: 32px; } h3 { font-size: 15px; }
table { border-collapse: collapse; } th, td { text-align: left; padding: 3px 10px 3px 0; }
th, td, p { overflow-wrap: anywhere; }
.libraries { table-layout: fixed; width: 100%; }
.libraries th { width: 1.5em; } .libraries .size { width: 9em; } .libraries .time { width: 13em; }
.libraries code { word-break: break-all; }
.verdict { font-weight: bold; padding: 2px 8px; border-radius: 4px; }
.same { background: #d8f0d8; } .slower { background: #f6d0cc; }
.faster { background: #cfe2f6; } .unclear { background: #eee; }
.failure { background: #f6d0cc; padding: 4px 8px; border-radius: 4px; font-weight: bold; }
.pictures { display: flex; gap: 12px; flex-wrap: wrap; align-items: flex-start; }
.pictures figure { margin: 0; } figcaption { font-size: 12px; color: #555; }
.crop img { image-rendering: pixelated; }
svg { display: block; width: 100%; max-width: 1000px; height: auto; }
)";

}  // namespace

MachineFacts ReadMachineFacts() {
    MachineFacts m;
    QFile cpu(QStringLiteral("/proc/cpuinfo"));
    if (cpu.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : cpu.readAll().split('\n')) {
            // Only the first "model name" line is used. On a multi-core machine every core repeats
            // it.
            if (line.startsWith("model name")) {
                m.cpu = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
                break;
            }
        }
    }
    // Falls back to the architecture name where /proc/cpuinfo is missing or has no model name
    // line.
    if (m.cpu.isEmpty()) m.cpu = QSysInfo::currentCpuArchitecture();
    m.cores = QThread::idealThreadCount();
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly | QIODevice::Text))
        m.load = QString::fromUtf8(load.readAll()).section(QLatin1Char(' '), 0, 2);
    m.system = QSysInfo::prettyProductName();
    return m;
}

bool WriteHtmlReport(const QString& file, const ReportSettings& settings,
                     const MachineFacts& machine, const std::vector<PictureReport>& pictures,
                     const std::optional<API::Summary>& summary, QString* reason) {
    QString html;
    // default-src 'none' with only data: images and inline styles means the page loads nothing
    // from outside itself.
    html += QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "img-src data:; style-src 'unsafe-inline'\">\n"
        "<title>Speed and look: B against A</title>\n<style>");
    html += QLatin1String(kStyle);
    html += QStringLiteral("</style></head><body>\n<h1>Speed and look: B against A</h1>\n");

    html += QStringLiteral("<table class=\"libraries\">\n") +
            LibraryRow(QStringLiteral("A"), settings.libraryA) +
            LibraryRow(QStringLiteral("B"), settings.libraryB) + QStringLiteral("</table>\n");
    // The threshold is stored as a fraction and shown as a percent, so 0.05 prints as 5. The runs
    // clause appears only when a run count was set.
    html +=
        QStringLiteral(
            "<p>Machine: %1, %2 logical processors, load %3 at the start; %4. Written %5. "
            "Threshold %6%, budget %7 s per picture and length%8.</p>\n")
            .arg(Escaped(machine.cpu))
            .arg(machine.cores)
            .arg(Escaped(machine.load), Escaped(machine.system),
                 QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
            .arg(100 * settings.threshold)
            .arg(settings.budgetSeconds)
            .arg(settings.runs ? QStringLiteral(", %1 counted runs per build").arg(*settings.runs)
                               : QString());
    // The summary line is shown only when there is more than one case; with a single case it would
    // repeat that case's own figures.
    if (summary && summary->cases > 1) {
        html +=
            QStringLiteral(
                "<p>All %1 pictures and lengths: geometric mean B/A %2%3: "
                "<span class=\"verdict %4\">%4</span></p>\n")
                .arg(summary->cases)
                .arg(QString::number(summary->ratio, 'f', 4))
                .arg(summary->interval ? QStringLiteral(", interval %1 to %2")
                                             .arg(QString::number(summary->interval->low, 'f', 4),
                                                  QString::number(summary->interval->high, 'f', 4))
                                       : QString())
                .arg(VerdictClass(summary->verdict));
    }

    for (const PictureReport& p : pictures) {
        html += QStringLiteral("<h2>%1 <small>%2&times;%3</small></h2>\n")
                    .arg(Escaped(p.name))
                    .arg(p.width)
                    .arg(p.height);
        // The failure flag picks the "failure" class, which kStyle highlights, over the "error"
        // class.
        if (!p.error.isEmpty())
            html += QStringLiteral("<p class=\"%1\">%2</p>\n")
                        .arg(p.failure ? QStringLiteral("failure") : QStringLiteral("error"),
                             Escaped(p.error));
        for (const CaseReport& c : p.cases) {
            const API::SpeedFigures& f = c.speed.figures;
            html +=
                QStringLiteral("<h3>Line length %1: <span class=\"verdict %2\">%2</span></h3>\n")
                    .arg(c.length)
                    .arg(VerdictClass(f.verdict));
            // The interval clause is left out when the figures have no interval.
            html += QStringLiteral("<p>B/A %1%2: %3</p>\n")
                        .arg(QString::number(f.ratio, 'f', 4))
                        .arg(f.interval ? QStringLiteral(", 95% interval %1 to %2")
                                              .arg(QString::number(f.interval->low, 'f', 4),
                                                   QString::number(f.interval->high, 'f', 4))
                                        : QString())
                        .arg(Escaped(VerdictWithReason(settings, c.speed)));
            if (c.look)
                html +=
                    QStringLiteral("<p>Look: largest difference %1, %2 of %3 pixels differ.</p>\n")
                        .arg(c.look->largest)
                        .arg(c.look->differing)
                        .arg(c.look->pixels);
            // The canvas is 1000 pixels wide to match the max-width that kStyle gives svg
            // elements.
            html += Svg(1000, 260, [&](QPainter& painter, const QRectF& area) {
                API::DrawRunOrder(painter, area, c.speed);
            });
            html += Svg(1000, 110, [&](QPainter& painter, const QRectF& area) {
                API::DrawRatio(painter, area, f, settings.threshold);
            });
        }
        // A picture with no source image gets only its headings and plots, with no figures.
        if (p.source.isNull()) continue;
        html += QStringLiteral("<div class=\"pictures\">\n");
        // The order here sets the order of the figures. The crop loop below skips the source by
        // comparing pointers to this array's entries.
        const std::pair<const QImage*, QString> shown[] = {
            {&p.source, QStringLiteral("source")},
            {&p.resultA, QStringLiteral("A")},
            {&p.resultB, QStringLiteral("B")},
            {&p.difference, QStringLiteral("difference (black: equal)")}};
        for (const auto& [image, label] : shown)
            html += QStringLiteral("<figure>%1<figcaption>%2</figcaption></figure>\n")
                        .arg(Png(*image, 300, label), label);
        // The pictures are those of the last length compared.
        const bool differ =
            !p.cases.empty() && p.cases.back().look && p.cases.back().look->differing > 0;
        if (!differ) {
            html += QStringLiteral("</div>\n<p>No pixel differs between the results.</p>\n");
            continue;
        }
        html += QStringLiteral(
                    "</div>\n<p>1:1 crop where the results differ most "
                    "(x %1, y %2, shown twice as large):</p>\n"
                    "<div class=\"pictures crop\">\n")
                    .arg(p.mostDifferent.x())
                    .arg(p.mostDifferent.y());
        for (const auto& [image, label] : shown) {
            if (image == &p.source) continue;
            // mostDifferent is a rectangle in picture coordinates, cut out of A, B and the
            // difference alike. Each crop is then displayed at twice its pixel width through CSS.
            const QImage crop = image->copy(p.mostDifferent);
            html +=
                QStringLiteral("<figure>%1<figcaption>%2</figcaption></figure>\n")
                    .arg(Png(crop, 0, label, QStringLiteral("width:%1px").arg(2 * crop.width())),
                         label);
        }
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body></html>\n");

    // QSaveFile writes to a temporary file and replaces the target only on commit. Any failed step
    // leaves an existing report untouched, and the error text goes to reason when one is given.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(html.toUtf8()) < 0 || !out.commit()) {
        if (reason) *reason = out.errorString();
        return false;
    }
    return true;
}

}  // namespace Cli
