#pragma once
// Every key and mouse gesture the window answers, in one table: the window makes its
// shortcuts from it, a focused picture looks its keys up in it, and the controls' tooltips
// and the key list are written from it, so what the window says about a key is what the
// key does.

#include <QCoreApplication>
#include <QKeySequence>
#include <QString>

#include <span>
#include <vector>

// What a key does in the window. Keys a control answers itself (the line-length bar, the
// check box) and mouse gestures are listed with Command::None.
enum class Command {
    None,
    Open,
    Save,
    Update,
    Series,
    Flip,
    ShowB,
    ShowDifference,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    PanLeft,
    PanRight,
    PanUp,
    PanDown,
    KeyList,
    Close,
    Stop,
    Reload,
    Plots,
};

// Where a binding works.
enum class KeyScope {
    Window,   // anywhere in the window
    Picture,  // on a picture frame that has the focus
    Control,  // on the control named by the binding, when it has the focus
    Mouse,    // a mouse gesture over a picture
};

struct KeyBinding {
    Command command;
    KeyScope scope;
    // The keys, in the portable text form QKeySequence reads ("Ctrl+O"), or for a mouse
    // gesture its description; translated in the "Keys" context.
    std::vector<const char*> keys;
    // What it does, in a sentence and in a few words (for tooltips); translated in the
    // "Keys" context.
    const char* what;
    const char* brief;
    // The object names of the designed controls whose tooltip names this binding.
    std::vector<const char*> controls;
};

class KeyTable {
    Q_DECLARE_TR_FUNCTIONS(Keys)
public:
    static std::span<const KeyBinding> Bindings();

    // The key sequences of a binding that has real keys; none for a mouse gesture.
    static std::vector<QKeySequence> Sequences(const KeyBinding& binding);
    // The binding's keys as the user reads them ("Ctrl+O", "Ctrl++, Ctrl+=").
    static QString KeysText(const KeyBinding& binding);
    // The binding's effect in words, and in a few.
    static QString WhatText(const KeyBinding& binding);
    static QString BriefText(const KeyBinding& binding);

    // The command a key press does on a focused picture, or Command::None.
    static Command PictureCommand(const QKeySequence& pressed);

    // The tooltip of the designed control named `control`, as rich text: what it is
    // (`title`), then the bindings that name it with their keys: each in a sentence when
    // there are one or two, else in a few words, a line for each place they work in.
    static QString ToolTip(const char* control, const QString& title);
    // Every binding, grouped by where it works, as a rich-text table.
    static QString KeyListHtml();
};
