#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Marks the translators UseLanguage installed, so the next call finds and replaces them.
const QString kTranslatorName = QStringLiteral("tessorin-language");

// The language part of a locale name: "zh" for "zh_CN.UTF-8" or "zh@stroke".
QString LanguagePart(const QString& locale) {
    qsizetype end = 0;
    while (end < locale.size() && locale[end] != QLatin1Char('_') &&
           locale[end] != QLatin1Char('.') && locale[end] != QLatin1Char('@'))
        ++end;
    return locale.left(end);
}

bool IsCLocale(const QString& locale) {
    const QString language = LanguagePart(locale);
    return language.isEmpty() || language == QLatin1String("C") ||
           language == QLatin1String("POSIX");
}

}  // namespace

Language LanguageOf(const QProcessEnvironment& environment) {
    QString messages;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = environment.value(QString::fromLatin1(name));
        if (!messages.isEmpty()) break;
    }
    if (IsCLocale(messages)) return Language::English;
    QStringList preferences =
        environment.value(QStringLiteral("LANGUAGE")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (preferences.isEmpty()) preferences << messages;
    for (const QString& preference : preferences) {
        const QString language = LanguagePart(preference);
        if (language == QLatin1String("zh")) return Language::Chinese;
        if (language == QLatin1String("en") || IsCLocale(preference)) return Language::English;
    }
    return Language::English;
}

Language LocaleLanguage() { return LanguageOf(QProcessEnvironment::systemEnvironment()); }

void UseLanguage(QCoreApplication& app, Language language) {
    for (QTranslator* old :
         app.findChildren<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly))
        delete old;  // a translator removes itself from the application as it goes
    if (language == Language::English) return;
    // The programs' texts, built into them, and Qt's, from the system's Qt installation.
    const std::pair<QString, QString> files[] = {
        {QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)},
        {QStringLiteral("tessorin_zh_CN"), QStringLiteral(":/i18n")},
    };
    for (const auto& [name, folder] : files) {
        auto* translator = new QTranslator(&app);
        translator->setObjectName(kTranslatorName);
        if (translator->load(name, folder)) app.installTranslator(translator);
        else delete translator;
    }
}
