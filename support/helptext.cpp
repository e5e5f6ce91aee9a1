#include "helptext.h"

#include <QStringList>

#include <algorithm>

namespace API {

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
