#pragma once
// The option table both programs print in their --help: each option's names and value in
// a column, its description beside them.

#include <QCommandLineOption>
#include <QList>
#include <QString>

namespace API {

// "-h, --help" or "--name VALUE": an option as a help text shows it.
QString OptionSynopsis(const QCommandLineOption& option);

// One entry per option, "  SYNOPSIS  description\n", the descriptions lined up in one
// column; a description's further lines (after '\n') continue in that column.
QString OptionTable(const QList<QCommandLineOption>& options);

}  // namespace API
