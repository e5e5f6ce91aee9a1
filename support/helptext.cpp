/*
 * Builds the --effect-timeout option both programs share, turns its value into a TimeValue limit,
 * and lays options out as the aligned table of a --help text. OptionTable measures every
 * OptionSynopsis first to find the widest, then pads each description line to that column.
 */
#include "helptext.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace API {

QCommandLineOption EffectTimeoutOption(bool sentence) {
    // The window's help writes sentences, the command-line program's help phrases.
    const QString description =
        sentence ? QCoreApplication::translate(
                       "HelpText",
                       "End a call of a named effect build after this long (default: the\n"
                       "larger of 10 s and 20 times its longest call so far).")
                 : QCoreApplication::translate(
                       "HelpText",
                       "end a call of a named effect build after this long (default: the\n"
                       "larger of 10 s and 20 times its longest call so far)");
    return QCommandLineOption(QStringLiteral("effect-timeout"), description,
                              QStringLiteral("SECONDS"));
}

bool ReadEffectTimeout(const QString& value, TimeValue* limit, QString* message) {
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    // A value is accepted only as a finite number within the limits. The limit is seconds × 1000 ×
    // kTimeUnitsPerMs, rounded to the nearest unit, so "2.5" gives 25,000,000 units.
    if (ok && std::isfinite(seconds) && seconds >= kShortestEffectTimeout &&
        seconds <= kLongestEffectTimeout) {
        *limit = TimeValue(std::llround(seconds * 1000 * double(kTimeUnitsPerMs)));
        return true;
    }
    *message =
        QCoreApplication::translate(
            "HelpText", "--effect-timeout takes a number of seconds from %1 to %2, not \"%3\".")
            .arg(kShortestEffectTimeout)
            .arg(kLongestEffectTimeout)
            .arg(value);
    return false;
}

QString OptionSynopsis(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty()) text += QLatin1Char(' ') + option.valueName();
    return text;
}

QString OptionTable(const QList<QCommandLineOption>& options) {
    qsizetype column = 0;
    // The column is the widest synopsis: "-h, --help" (10) against "--effect-timeout SECONDS" (24)
    // makes it 24.
    for (const QCommandLineOption& option : options)
        column = std::max(column, OptionSynopsis(option).size());
    QString text;
    for (const QCommandLineOption& option : options) {
        const QStringList lines = option.description().split(QLatin1Char('\n'));
        for (qsizetype k = 0; k < lines.size(); ++k)
            text += QStringLiteral("  %1  %2\n")
                        .arg(k == 0 ? OptionSynopsis(option) : QString(), -int(column))
                        .arg(lines[k]);
    }
    return text;
}

}  // namespace API
