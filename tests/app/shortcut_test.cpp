// The window's keyboard shortcuts, pressed as real key events on the started window with
// scripted dialogs and the recording effect library: each key runs its button's command
// and no other.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

#include "frmtest.h"
#include "recording.h"
#include "scripteddialogs.h"

namespace {

// What a key is expected to have done: dialogs shown and effect runs.
struct ShortcutCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::size_t opens;
    std::size_t saves;
    std::size_t effectRuns;
};

class Shortcut : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(Shortcut, RunsItsButtonsCommandAndNoOther) {
    const ShortcutCase c = GetParam();
    ResetRecorded();
    auto dialogs = std::make_shared<ScriptedDialogs>();
    FrmTest window(QStringList{kRecordingDir}, dialogs);
    ASSERT_TRUE(window.Load());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const std::size_t runsAtStart = Recorded().size();

    // The dialogs answer with cancel, so open and save end at their dialog.
    QTest::keyClick(&window, c.key, c.modifiers);

    EXPECT_EQ(dialogs->openCalls.size(), c.opens);
    EXPECT_EQ(dialogs->saveCalls.size(), c.saves);
    EXPECT_EQ(Recorded().size() - runsAtStart, c.effectRuns);
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_FALSE(window.Failed());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Shortcut,
    ::testing::Values(ShortcutCase{"CtrlO_opens", Qt::Key_O, Qt::ControlModifier, 1, 0, 0},
                      ShortcutCase{"CtrlS_saves", Qt::Key_S, Qt::ControlModifier, 0, 1, 0},
                      ShortcutCase{"F5_updates", Qt::Key_F5, Qt::NoModifier, 0, 0, 1},
                      ShortcutCase{"O_alone_does_nothing", Qt::Key_O, Qt::NoModifier, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
