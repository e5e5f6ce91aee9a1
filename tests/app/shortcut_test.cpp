// The window's keyboard shortcuts, pressed as real key events on the started window with
// the real effect library: each one runs its button's command and no other.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <span>
#include <memory>
#include <vector>

#include "frmtest.h"
#include "frmtestprobe.h"

namespace {

// Message boxes are recorded instead of shown.
class ScriptedDialogs : public Dialogs {
public:
    void MessageBox(QWidget*, QMessageBox::Icon, const QString&, const QString& text) override {
        messages.push_back(text);
    }
    std::vector<QString> messages;
};

struct ShortcutCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* button;
};

class Shortcut : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(Shortcut, RunsItsButtonsCommandAndNoOther) {
    const ShortcutCase c = GetParam();
    auto dialogs = std::make_shared<ScriptedDialogs>();
    FrmTest window(QStringList{QStringLiteral(TESSORIN_BIN_DIR)}, dialogs);
    ASSERT_TRUE(window.Load());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const char* buttons[] = {"CmdOpen", "CmdSave", "Command1"};
    for (const char* name : buttons) {
        auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        spies.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    }
    // Blank the result, so a run of the effect shows in its pixels.
    FrmTestProbe probe(window);
    std::span<uint8_t> result = probe.DstImage()->PixelBytes();
    std::fill(result.begin(), result.end(), uint8_t{0});

    QTest::keyClick(&window, c.key, c.modifiers);

    for (std::size_t i = 0; i < spies.size(); ++i)
        EXPECT_EQ(spies[i]->count(), std::strcmp(buttons[i], c.button) == 0 ? 1 : 0) << buttons[i];
    const bool effectRan = std::any_of(result.begin(), result.end(), [](uint8_t b) { return b; });
    EXPECT_EQ(effectRan, std::strcmp(c.button, "Command1") == 0);
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_FALSE(window.Failed());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Shortcut,
    ::testing::Values(ShortcutCase{"CtrlO_opens", Qt::Key_O, Qt::ControlModifier, "CmdOpen"},
                      ShortcutCase{"CtrlS_saves", Qt::Key_S, Qt::ControlModifier, "CmdSave"},
                      ShortcutCase{"F5_updates", Qt::Key_F5, Qt::NoModifier, "Command1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
