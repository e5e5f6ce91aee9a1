// The language of the programs' texts: chosen from the locale, and one language at a time,
// Chinese under a Chinese locale and English under any other (the designed texts aside).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

#include "cimage.h"
#include "effectrunner.h"
#include "language.h"
#include "programrun.h"

namespace {

// ---- The choice ----

struct ChoiceCase {
    const char* name;
    QList<std::pair<const char*, const char*>> variables;
    Language language;
};

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, FollowsTheLocaleVariables) {
    QProcessEnvironment environment;
    for (const auto& [name, value] : GetParam().variables)
        environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    EXPECT_EQ(LanguageOf(environment), GetParam().language);
}

using L = Language;
INSTANTIATE_TEST_SUITE_P(
    Locale, Choice,
    ::testing::Values(
        ChoiceCase{"Nothing", {}, L::English}, ChoiceCase{"C", {{"LANG", "C"}}, L::English},
        ChoiceCase{"CUtf8", {{"LANG", "C.UTF-8"}}, L::English},
        ChoiceCase{"English", {{"LANG", "en_US.UTF-8"}}, L::English},
        ChoiceCase{"German", {{"LANG", "de_DE.UTF-8"}}, L::English},
        ChoiceCase{"Chinese", {{"LANG", "zh_CN.UTF-8"}}, L::Chinese},
        ChoiceCase{"ChineseTaiwan", {{"LANG", "zh_TW.UTF-8"}}, L::Chinese},
        ChoiceCase{"ChineseWithoutRegion", {{"LANG", "zh"}}, L::Chinese},
        ChoiceCase{"ChineseWithModifier", {{"LANG", "zh_CN.GB18030@stroke"}}, L::Chinese},
        ChoiceCase{"AllOverLang", {{"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}}, L::English},
        ChoiceCase{"MessagesOverLang", {{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "C"}}, L::Chinese},
        ChoiceCase{"AllOverMessages",
                   {{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}},
                   L::English},
        ChoiceCase{"LanguageList", {{"LANGUAGE", "zh_CN:en"}, {"LANG", "en_US.UTF-8"}}, L::Chinese},
        ChoiceCase{"LanguageListSkipsOthers",
                   {{"LANGUAGE", "fr:de:zh_CN"}, {"LANG", "en_US.UTF-8"}},
                   L::Chinese},
        ChoiceCase{"LanguageListEnglishFirst",
                   {{"LANGUAGE", "en_GB:zh_CN"}, {"LANG", "zh_CN.UTF-8"}},
                   L::English},
        // As in gettext, the C locale turns the list off.
        ChoiceCase{"LanguageListUnderC", {{"LANGUAGE", "zh_CN"}, {"LANG", "C"}}, L::English},
        ChoiceCase{"EmptyVariablesDoNotCount",
                   {{"LC_ALL", ""}, {"LANGUAGE", ""}, {"LANG", "zh_CN.UTF-8"}},
                   L::Chinese}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- One language at a time ----

// True for Chinese characters and the full-width punctuation that goes with them.
bool IsChinese(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) ||
           (u >= 0xFF00 && u <= 0xFFEF) || u == 0x201C || u == 0x201D;
}

bool HasChinese(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return IsChinese(c); });
}

// What a user sees, made under the locale `lang` (a value of LANG).
using Shown = std::function<QString(const QString& lang)>;

// The program's output under `lang` without a display: its standard output, or its
// standard error.
Shown ProgramOutput(QStringList arguments, bool standardError) {
    return [=](const QString& lang) {
        QList<std::pair<QString, QString>> set = WithoutDisplay();
        set.append({QStringLiteral("LANG"), lang});
        const Outcome run = RunProgram(arguments, set);
        return standardError ? run.err : run.out;
    };
}

// Texts made inside this test program, with the language the locale chooses.
Shown InProcess(std::function<QString()> make) {
    return [=](const QString& lang) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("LANG"), lang);
        UseLanguage(*qApp, LanguageOf(environment));
        const QString text = make();
        UseLanguage(*qApp, Language::English);
        return text;
    };
}

struct ShownCase {
    const char* name;
    Shown shown;
    const char* chinese;  // a piece of it under zh_CN
    const char* english;  // the same piece under C
};

const std::vector<ShownCase> kShown = {
    {"Help", ProgramOutput({QStringLiteral("--help")}, false), "用法：tessorin", "Usage: tessorin"},
    {"OptionError", ProgramOutput({QStringLiteral("--bogus")}, true), "tessorin: 未知选项“bogus”。",
     "tessorin: Unknown option 'bogus'."},
    {"NoDisplay", ProgramOutput({}, true), "找不到显示器", "no display found"},
    {"PictureReason", InProcess([] {
         QTemporaryDir folder;
         Cimage image;
         QString reason;
         image.LoadPictureFromFile(folder.filePath(QStringLiteral("missing.jpg")), &reason);
         return reason;
     }),
     "文件不存在。", "The file does not exist."},
    {"EffectStatus", InProcess([] { return API::EffectStatusReason(-10); }),
     "无法获得临时内存（状态 -10）", "scratch memory could not be obtained (status -10)"},
    // Qt's own file dialog: its labels and buttons, from Qt's translations.
    {"OpenDialog", InProcess([] {
         QFileDialog dialog;
         dialog.setOption(QFileDialog::DontUseNativeDialog);
         QStringList texts;
         for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
             texts << dialog.findChild<QLabel*>(QString::fromLatin1(label))->text();
         return texts.join(QLatin1Char('\n'));
     }),
     "查找范围：", "Look in:"},
};

class OneLanguage : public ::testing::TestWithParam<std::tuple<ShownCase, bool>> {};

// Under zh_CN every line has Chinese in it; under C there is none.
TEST_P(OneLanguage, ChineseUnderAChineseLocaleEnglishOtherwise) {
    const auto& [c, chinese] = GetParam();
    const QString shown = c.shown(chinese ? QStringLiteral("zh_CN.UTF-8") : QStringLiteral("C"));
    EXPECT_TRUE(shown.contains(QString::fromUtf8(chinese ? c.chinese : c.english)))
        << shown.toStdString();
    if (!chinese) {
        EXPECT_FALSE(HasChinese(shown)) << shown.toStdString();
        return;
    }
    for (const QString& line : shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(HasChinese(line)) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Texts, OneLanguage,
                         ::testing::Combine(::testing::ValuesIn(kShown), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_zh_CN" : "_C");
                         });

}  // namespace
