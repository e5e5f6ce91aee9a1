#pragma once
// The option table both programs print in their --help: each option's names and value in
// a column, its description beside them.

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include "precisetime.h"

namespace API {

// --effect-timeout SECONDS, which both programs take: a fixed limit for one call of an
// effect build run in a host, instead of the watchdog's default rule. Described as a
// sentence ("End a call ... ."), as the window's help has it, or as the runner's phrase.
QCommandLineOption EffectTimeoutOption(bool sentence);
// The limits the option accepts, in seconds.
inline constexpr double kShortestEffectTimeout = 0.1;
inline constexpr double kLongestEffectTimeout = 86'400;
// Reads the option's value into `limit`; false with a message naming the option when it
// is not a number of seconds within the limits above.
bool ReadEffectTimeout(const QString& value, TimeValue* limit, QString* message);

// "-h, --help" or "--name VALUE": an option as a help text shows it.
QString OptionSynopsis(const QCommandLineOption& option);

// One entry per option, "  SYNOPSIS  description\n", the descriptions lined up in one
// column; a description's further lines (after '\n') continue in that column.
QString OptionTable(const QList<QCommandLineOption>& options);

}  // namespace API
