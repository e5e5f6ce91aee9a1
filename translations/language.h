#pragma once
// The language of the programs' texts. Texts are written in English; under a Chinese locale
// they are shown in Chinese, Qt's own texts (the file dialogs' labels and buttons, the
// command-line parser's errors) included. The designed texts (the caption, the buttons,
// dialog titles, error headlines) are Chinese in every language and are not translated.

#include <QProcessEnvironment>

class QCoreApplication;

enum class Language { English, Chinese };

// The language the environment asks for, read as gettext reads it: the colon-separated
// preferences in LANGUAGE, unless the messages locale is C or POSIX; otherwise that locale,
// the first of LC_ALL, LC_MESSAGES and LANG that is set. The first preference the programs
// have decides: Chinese for zh and every zh_* locale, English for en and en_*, other
// languages are passed over; English when none decides.
Language LanguageOf(const QProcessEnvironment& environment);

// The language of this process's environment.
Language LocaleLanguage();

// Makes `language` the language of every text `app` translates from now on, replacing the
// language set before. A translation that cannot be loaded (Qt's own, when its package is
// missing) leaves those texts in English.
void UseLanguage(QCoreApplication& app, Language language);
