// What a screen reader is told about the window: every control and picture has a name and a
// plain-text description in the locale's language, and the picture frames say what they show
// as that changes. Read through each widget's accessible interface, the same one the
// platform's accessibility bridge serves.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "frmtest.h"
#include "language.h"
#include "scripteddialogs.h"
#include "standin.h"

// Failures show the text, not its bytes.
void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

bool HasChinese(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

QString Text(QWidget* widget, QAccessible::Text which) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face == nullptr ? QString() : face->text(which);
}

// A started window of two builds, made with the language installed.
class Accessible : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        UseLanguage(*qApp, GetParam());
        window_ = std::make_unique<FrmTest>(
            API::EffectLibrary::File(kStandInCopyDir + QStringLiteral("/libcorvexa.so")),
            std::make_shared<ScriptedDialogs>());
        window_->CompareWith(
            API::EffectLibrary::File(kStandInInvertOneDir + QStringLiteral("/libcorvexa.so")));
        ASSERT_TRUE(window_->Load());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        window_.reset();
        UseLanguage(*qApp, Language::English);
    }
    QWidget* Control(const char* name) {
        return window_->findChild<QWidget*>(QString::fromLatin1(name));
    }
    // The English text, or the Chinese one under Chinese.
    QString Pick(const char* english, const char* chinese) const {
        return QString::fromUtf8(GetParam() == Language::Chinese ? chinese : english);
    }

    std::unique_ptr<FrmTest> window_;
};

// Every widget of the window: a name and a description, plain text, in one language. The
// buttons, check box and labels are named by their designed captions under Chinese.
TEST_P(Accessible, EveryControlHasANameAndAPlainDescriptionInTheLanguage) {
    struct Named {
        const char* control;
        const char* english;
        const char* chinese;
    };
    const Named named[] = {
        {"CmdOpen", "Choose picture", "选择图像"},
        {"CmdSave", "Save picture", "保存图像"},
        {"Command1", "Update picture", "更新图像"},
        {"ChkPreview", "Full preview", "完整预览"},
        {"LblInfo0", "Line length", "线条长度"},
        {"Radius", "Line length", "线条长度"},
        {"LblInfo1", "Line length 8", "线条长度 8"},
        // Shown only while long work runs.
        {"CmdStop", "Stop", "停止"},
    };
    for (const Named& n : named)
        EXPECT_EQ(Text(Control(n.control), QAccessible::Name), Pick(n.english, n.chinese))
            << n.control;
    // The status label is read out as its text.
    auto* status = window_->findChild<QLabel*>(QStringLiteral("LblStatus"));
    EXPECT_EQ(Text(status, QAccessible::Name), status->text());

    const bool chinese = GetParam() == Language::Chinese;
    const QList<QWidget*> widgets = window_->findChildren<QWidget*>();
    int checked = 0;
    for (QWidget* widget : widgets) {
        if (widget->objectName().isEmpty() || !widget->isVisibleTo(window_.get())) continue;
        ++checked;
        const std::string control = widget->objectName().toStdString();
        const QString name = Text(widget, QAccessible::Name);
        const QString description = Text(widget, QAccessible::Description);
        EXPECT_FALSE(name.isEmpty()) << control;
        EXPECT_FALSE(description.isEmpty()) << control;
        EXPECT_FALSE(description.contains(QLatin1Char('<'))) << control << ": markup";
        EXPECT_EQ(HasChinese(description), chinese) << control << ": " << description.toStdString();
        if (widget != status) {
            EXPECT_EQ(HasChinese(name), chinese) << control << ": " << name.toStdString();
        }
    }
    EXPECT_GE(checked, 12) << "the window's named widgets were not found";
}

// The frames' names say what each shows, fitted or at which zoom, after every step that
// changes it; the picture inside a frame is named as its frame.
TEST_P(Accessible, FramesSayWhatTheyShow) {
    struct Step {
        const char* what;
        std::function<void(FrmTest&)> act;
        const char* left[2];  // English, Chinese
        const char* right[2];
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](FrmTest& w) { QTest::keyClick(&w, k, m); };
    };
    const Step steps[] = {
        {"started",
         [](FrmTest&) {},
         {"Source picture, zoom 100 %", "源图像，缩放 100 %"},
         {"Result A, zoom 100 %", "结果 A，缩放 100 %"}},
        {"B",
         key(Qt::Key_B),
         {"Source picture, zoom 100 %", "源图像，缩放 100 %"},
         {"Result B, zoom 100 %", "结果 B，缩放 100 %"}},
        {"D",
         key(Qt::Key_D),
         {"Source picture, zoom 100 %", "源图像，缩放 100 %"},
         {"Difference of A and B, zoom 100 %", "A 与 B 的差异，缩放 100 %"}},
        {"zoom in",
         key(Qt::Key_Plus, Qt::ControlModifier),
         {"Source picture, zoom 125 %", "源图像，缩放 125 %"},
         {"Difference of A and B, zoom 125 %", "A 与 B 的差异，缩放 125 %"}},
        {"D again",
         key(Qt::Key_D),
         {"Source picture, zoom 125 %", "源图像，缩放 125 %"},
         {"Result A, zoom 125 %", "结果 A，缩放 125 %"}},
        {"F",
         key(Qt::Key_F),
         {"Source picture, zoom 125 %", "源图像，缩放 125 %"},
         {"Source picture in the result frame, zoom 125 %", "结果框中的源图像，缩放 125 %"}},
        {"full preview",
         [](FrmTest& w) { w.findChild<QCheckBox*>(QStringLiteral("ChkPreview"))->click(); },
         {"Source picture, full preview", "源图像，完整预览"},
         {"Source picture in the result frame, full preview", "结果框中的源图像，完整预览"}},
    };
    QString description = Text(Control("PicDstFrame"), QAccessible::Description);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(*window_);
        const QString left = Pick(step.left[0], step.left[1]);
        const QString right = Pick(step.right[0], step.right[1]);
        EXPECT_EQ(Text(Control("PicSrcFrame"), QAccessible::Name), left);
        EXPECT_EQ(Text(Control("PicSrc"), QAccessible::Name), left);
        EXPECT_EQ(Text(Control("PicDstFrame"), QAccessible::Name), right);
        EXPECT_EQ(Text(Control("PicDst"), QAccessible::Name), right);
    }
    // The result frame's description followed what it shows too.
    EXPECT_NE(Text(Control("PicDstFrame"), QAccessible::Description), description);
}

INSTANTIATE_TEST_SUITE_P(Languages, Accessible,
                         ::testing::Values(Language::English, Language::Chinese),
                         [](const auto& info) {
                             return std::string(info.param == Language::Chinese ? "zh_CN" : "C");
                         });

}  // namespace
