/*
 * Holds every binding the window has in one constant table and writes everything said about keys
 * from it. Sequences parses a binding's portable key text into key sequences; KeysText turns those
 * into the platform's own text, or translates a mouse gesture's description; WhatText and
 * BriefText translate its sentences. PictureCommand looks a pressed key up among the Picture
 * bindings. ToolTip writes a control's tooltip from the bindings that name it, and KeyListHtml
 * writes all of them grouped by scope. No function keeps state: each walks the table in its order,
 * so that order sets the order of tooltip entries and key-list rows.
 */
#include "keytable.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Designed controls whose tooltips name a binding: both pictures (frame and view), the
// result picture, the line length's bar and its labels.
const std::vector<const char*> kPictures{"PicSrcFrame", "PicSrc", "PicDstFrame", "PicDst"};
// The result frame and its view only, for the bindings that change what the result frame shows
// (Flip, ShowB, ShowDifference).
const std::vector<const char*> kResultPicture{"PicDstFrame", "PicDst"};
// The bar and both its labels, so each of the three shows the bar's keys.
const std::vector<const char*> kLineLength{"Radius", "LblInfo0", "LblInfo1"};

// Order matters: ToolTip merges bindings of one scope that follow each other with the same brief,
// so the four pan bindings become one entry. A command may appear in more than one scope (ZoomIn
// is Ctrl++ anywhere and + on a focused picture), and one key in two (Right pans a picture and
// lengthens the bar's lines). PictureCommand reads only Picture entries, so the bar's Right is
// never reported as a pan. Mouse entries hold gesture descriptions, not key text.
const KeyBinding kBindings[] = {
    {Command::Open,
     KeyScope::Window,
     {"Ctrl+O"},
     QT_TRANSLATE_NOOP("Keys", "Choose a picture, run the effect on it and show both"),
     QT_TRANSLATE_NOOP("Keys", "choose a picture"),
     {"CmdOpen"}},
    {Command::Save,
     KeyScope::Window,
     {"Ctrl+S"},
     QT_TRANSLATE_NOOP("Keys", "Save the result as a PNG file"),
     QT_TRANSLATE_NOOP("Keys", "save the result"),
     {"CmdSave"}},
    {Command::Update,
     KeyScope::Window,
     {"F5"},
     QT_TRANSLATE_NOOP("Keys", "Run the effect again with the line length the bar shows"),
     QT_TRANSLATE_NOOP("Keys", "run again"),
     {"Command1"}},
    {Command::Series,
     KeyScope::Window,
     {"Shift+F5"},
     QT_TRANSLATE_NOOP("Keys",
                       "Run the effect 21 times back to back; the status shows the median. Two "
                       "builds: measure both side by side; the status gives the speed verdict"),
     QT_TRANSLATE_NOOP("Keys", "21 runs, or the speed verdict"),
     {"Command1"}},
    {Command::Stop,
     KeyScope::Window,
     {"Esc"},
     QT_TRANSLATE_NOOP("Keys",
                       "Stop the run or measurement going on (ends the build's process; the "
                       "pictures are kept)"),
     QT_TRANSLATE_NOOP("Keys", "stop the run"),
     {"CmdStop", "Command1"}},
    {Command::Reload,
     KeyScope::Window,
     {"R"},
     QT_TRANSLATE_NOOP("Keys",
                       "Load the effect library file again and run the new build; the build "
                       "before it becomes B, the previous build"),
     QT_TRANSLATE_NOOP("Keys", "load the new build"),
     {"Command1"}},
    {Command::Plots,
     KeyScope::Window,
     {"P"},
     QT_TRANSLATE_NOOP("Keys", "Show the plots of the last speed measurement"),
     QT_TRANSLATE_NOOP("Keys", "speed plots"),
     {}},
    {Command::Flip,
     KeyScope::Window,
     {"F"},
     QT_TRANSLATE_NOOP("Keys",
                       "Show the source in the result frame at the same place and zoom, or the "
                       "result again"),
     QT_TRANSLATE_NOOP("Keys", "the source here"),
     kResultPicture},
    {Command::ShowB,
     KeyScope::Window,
     {"B"},
     QT_TRANSLATE_NOOP("Keys", "Two builds: show B's result in the result frame, or A's again"),
     QT_TRANSLATE_NOOP("Keys", "B's result"),
     kResultPicture},
    {Command::ShowDifference,
     KeyScope::Window,
     {"D"},
     QT_TRANSLATE_NOOP("Keys",
                       "Two builds: show where A's and B's results differ (black where they "
                       "agree), or A's result again"),
     QT_TRANSLATE_NOOP("Keys", "where A and B differ"),
     kResultPicture},
    {Command::ZoomIn,
     KeyScope::Window,
     {"Ctrl++", "Ctrl+="},
     QT_TRANSLATE_NOOP("Keys", "Zoom both pictures in about the frames' centre (1:1 view)"),
     QT_TRANSLATE_NOOP("Keys", "zoom in"),
     kPictures},
    {Command::ZoomOut,
     KeyScope::Window,
     {"Ctrl+-"},
     QT_TRANSLATE_NOOP("Keys", "Zoom both pictures out, down to the size that fits the frame"),
     QT_TRANSLATE_NOOP("Keys", "zoom out"),
     kPictures},
    {Command::ZoomReset,
     KeyScope::Window,
     {"Ctrl+0"},
     QT_TRANSLATE_NOOP("Keys", "Back to 1:1, centred"),
     QT_TRANSLATE_NOOP("Keys", "1:1"),
     kPictures},
    {Command::KeyList,
     KeyScope::Window,
     {"F1"},
     QT_TRANSLATE_NOOP("Keys", "List every key"),
     QT_TRANSLATE_NOOP("Keys", "every key"),
     {}},
    {Command::Close,
     KeyScope::Window,
     {"Ctrl+W", "Ctrl+Q"},
     QT_TRANSLATE_NOOP("Keys", "Close the window"),
     QT_TRANSLATE_NOOP("Keys", "close"),
     {}},

    {Command::PanLeft,
     KeyScope::Picture,
     {"Left"},
     QT_TRANSLATE_NOOP("Keys", "Look further left in both pictures"),
     QT_TRANSLATE_NOOP("Keys", "look around"),
     kPictures},
    {Command::PanRight,
     KeyScope::Picture,
     {"Right"},
     QT_TRANSLATE_NOOP("Keys", "Look further right"),
     QT_TRANSLATE_NOOP("Keys", "look around"),
     kPictures},
    {Command::PanUp,
     KeyScope::Picture,
     {"Up"},
     QT_TRANSLATE_NOOP("Keys", "Look further up"),
     QT_TRANSLATE_NOOP("Keys", "look around"),
     kPictures},
    {Command::PanDown,
     KeyScope::Picture,
     {"Down"},
     QT_TRANSLATE_NOOP("Keys", "Look further down"),
     QT_TRANSLATE_NOOP("Keys", "look around"),
     kPictures},
    {Command::ZoomIn,
     KeyScope::Picture,
     {"+", "="},
     QT_TRANSLATE_NOOP("Keys", "Zoom in about the frames' centre"),
     QT_TRANSLATE_NOOP("Keys", "zoom in"),
     kPictures},
    {Command::ZoomOut,
     KeyScope::Picture,
     {"-"},
     QT_TRANSLATE_NOOP("Keys", "Zoom out"),
     QT_TRANSLATE_NOOP("Keys", "zoom out"),
     kPictures},

    {Command::None,
     KeyScope::Control,
     {"Right"},
     QT_TRANSLATE_NOOP("Keys",
                       "Line length bar: longer lines (the effect uses them at the next update)"),
     QT_TRANSLATE_NOOP("Keys", "longer"),
     kLineLength},
    {Command::None,
     KeyScope::Control,
     {"Left"},
     QT_TRANSLATE_NOOP("Keys", "Line length bar: shorter lines"),
     QT_TRANSLATE_NOOP("Keys", "shorter"),
     kLineLength},
    {Command::None,
     KeyScope::Control,
     {"Home", "End"},
     QT_TRANSLATE_NOOP("Keys", "Line length bar: the shortest (6) or longest (20) lines"),
     QT_TRANSLATE_NOOP("Keys", "6, 20"),
     kLineLength},
    {Command::None,
     KeyScope::Control,
     {"Space"},
     QT_TRANSLATE_NOOP("Keys",
                       "Full preview check box: both pictures fitted into a 600 × 600 box, or "
                       "1:1 again"),
     QT_TRANSLATE_NOOP("Keys", "switch"),
     {"ChkPreview"}},

    {Command::None,
     KeyScope::Mouse,
     {QT_TRANSLATE_NOOP("Keys", "Left button drag")},
     QT_TRANSLATE_NOOP("Keys", "Move both pictures across their frames"),
     QT_TRANSLATE_NOOP("Keys", "move"),
     kPictures},
    {Command::None,
     KeyScope::Mouse,
     {QT_TRANSLATE_NOOP("Keys", "Ctrl+wheel")},
     QT_TRANSLATE_NOOP("Keys", "Zoom both pictures about the pointer"),
     QT_TRANSLATE_NOOP("Keys", "zoom about the pointer"),
     kPictures},
    {Command::None,
     KeyScope::Mouse,
     {QT_TRANSLATE_NOOP("Keys", "Pointer")},
     QT_TRANSLATE_NOOP("Keys",
                       "The status shows the pixel under it: its place, the source's RGB and "
                       "the results' grey"),
     QT_TRANSLATE_NOOP("Keys", "values in the status"),
     kPictures},
    {Command::KeyList,
     KeyScope::Mouse,
     {QT_TRANSLATE_NOOP("Keys", "Right button")},
     QT_TRANSLATE_NOOP("Keys", "List every key"),
     QT_TRANSLATE_NOOP("Keys", "every key"),
     kPictures},
    {Command::None,
     KeyScope::Mouse,
     {QT_TRANSLATE_NOOP("Keys", "Wheel over the bar")},
     QT_TRANSLATE_NOOP("Keys", "Line length as on any scroll bar (up: shorter)"),
     QT_TRANSLATE_NOOP("Keys", "turns the bar"),
     kLineLength},
};

// Rich-text lines that are never wrapped: a tooltip is as wide as its longest line.
QString Paragraph(const QStringList& lines) {
    // Both callers in ToolTip escape each line's text before it gets here, so only the bold tags
    // added there and the line breaks added here act as markup.
    return QStringLiteral("<p style=\"white-space: nowrap\">%1</p>")
        .arg(lines.join(QStringLiteral("<br>")));
}

// Compares the names' characters, not their addresses: the same literal written in two places need
// not share one address, so comparing pointers could miss a match.
bool Names(const KeyBinding& binding, const char* control) {
    return std::any_of(binding.controls.begin(), binding.controls.end(),
                       [control](const char* c) { return std::strcmp(c, control) == 0; });
}

}  // namespace

// A view of the static array; it stays valid for the whole program.
std::span<const KeyBinding> KeyTable::Bindings() { return kBindings; }

// Mouse gestures give none, since their texts are descriptions, not key names. PortableText reads
// the table's texts in Qt's English key names on every platform.
std::vector<QKeySequence> KeyTable::Sequences(const KeyBinding& binding) {
    std::vector<QKeySequence> sequences;
    if (binding.scope == KeyScope::Mouse) return sequences;
    for (const char* key : binding.keys)
        sequences.push_back(
            QKeySequence::fromString(QLatin1String(key), QKeySequence::PortableText));
    return sequences;
}

// Key texts go through Sequences and back out as NativeText, so they read as the platform writes
// them; a gesture's description is translated instead. A binding with several keys, such as Ctrl++
// and Ctrl+=, comes out as their texts joined by a comma and a space.
QString KeyTable::KeysText(const KeyBinding& binding) {
    QStringList texts;
    if (binding.scope == KeyScope::Mouse) {
        for (const char* gesture : binding.keys) texts << tr(gesture);
    } else {
        for (const QKeySequence& key : Sequences(binding))
            texts << key.toString(QKeySequence::NativeText);
    }
    return texts.join(QStringLiteral(", "));
}

// tr uses the "Keys" context that the table's QT_TRANSLATE_NOOP marks use, so the marked texts are
// the ones looked up.
QString KeyTable::WhatText(const KeyBinding& binding) { return tr(binding.what); }

QString KeyTable::BriefText(const KeyBinding& binding) { return tr(binding.brief); }

// Parses each Picture binding's keys again on every press and returns the first exact match in
// table order. A key that no Picture binding has gives Command::None, and so do Window keys such
// as Ctrl++.
Command KeyTable::PictureCommand(const QKeySequence& pressed) {
    for (const KeyBinding& binding : kBindings) {
        if (binding.scope != KeyScope::Picture) continue;
        for (const QKeySequence& key : Sequences(binding))
            if (key == pressed) return binding.command;
    }
    return Command::None;
}

// Example: "ChkPreview" is named by one binding, so its tooltip is the title and one sentence;
// "PicDst" is named by many, so it gets the short form.
QString KeyTable::ToolTip(const char* control, const QString& title) {
    std::vector<const KeyBinding*> named;
    for (const KeyBinding& binding : kBindings)
        if (Names(binding, control)) named.push_back(&binding);
    // Rich text, the keys in bold, so a key and the words after it ("B B's result") read apart.
    const auto bold = [](const QString& keys) {
        // Escaped before the tags are added, so a key text holding angle brackets or ampersands
        // stays text.
        return QStringLiteral("<b>%1</b>").arg(keys.toHtmlEscaped());
    };
    QStringList lines;
    // An empty title adds no line, so the tooltip starts with the first binding.
    if (!title.isEmpty()) lines << title.toHtmlEscaped();
    // One or two bindings, or none: each as "keys: sentence"; a control that no binding names gets
    // only its title.
    if (named.size() <= 2) {
        for (const KeyBinding* binding : named)
            lines << tr("%1: %2").arg(bold(KeysText(*binding)), WhatText(*binding).toHtmlEscaped());
        return Paragraph(lines);
    }
    // Many bindings: a few words each, those of one place on a line (at most four to a line),
    // and consecutive bindings that say the same in one entry ("Left, Right, Up, Down").
    const std::pair<KeyScope, QString> places[] = {
        {KeyScope::Window, tr("Keys")},
        {KeyScope::Picture, tr("Focused")},
        {KeyScope::Control, tr("Focused")},
        {KeyScope::Mouse, tr("Mouse")},
    };
    // Picture and Control share the label "Focused" yet get separate lines, one pass per scope; a
    // scope with no bindings for this control adds no line. Merging looks only at the previous
    // entry of the same scope, so a binding of another scope lying between two alike does not
    // split them.
    for (const auto& [scope, place] : places) {
        std::vector<std::pair<QStringList, QString>> entries;
        for (const KeyBinding* binding : named) {
            if (binding->scope != scope) continue;
            const QString brief = BriefText(*binding);
            // Each merged binding's keys stay a separate list item, joined with a comma later; a
            // KeysText that already holds several keys adds its own commas.
            if (!entries.empty() && entries.back().second == brief)
                entries.back().first << KeysText(*binding);
            else entries.push_back({{KeysText(*binding)}, brief});
        }
        // Four entries to a line, each line labelled again: for "PicDst" the six Window entries
        // (F, B, D and the three zooms) make one line of four and one of two.
        for (size_t first = 0; first < entries.size(); first += 4) {
            QStringList line;
            for (size_t i = first; i < std::min(first + 4, entries.size()); ++i)
                line << tr("%1 %2").arg(bold(entries[i].first.join(QStringLiteral(", "))),
                                        entries[i].second.toHtmlEscaped());
            lines << tr("%1: %2").arg(place.toHtmlEscaped(), line.join(QStringLiteral(" · ")));
        }
    }
    // Ends only the short form; the F1 text is written here, not read from the KeyList binding.
    lines << tr("%1 or the right button over a picture: what every key does")
                 .arg(bold(QStringLiteral("F1")));
    return Paragraph(lines);
}

// Walks the whole table once per group, so rows keep table order inside a group. Every heading is
// written, even for a scope that no binding has.
QString KeyTable::KeyListHtml() {
    const std::pair<KeyScope, QString> groups[] = {
        {KeyScope::Window, tr("Anywhere in the window")},
        {KeyScope::Picture, tr("On a picture that has the focus (click it or Tab to it)")},
        {KeyScope::Control, tr("On the control that has the focus")},
        {KeyScope::Mouse, tr("Mouse")},
    };
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    for (const auto& [scope, heading] : groups) {
        // A blank line between groups.
        const QString gap = scope == groups[0].first ? QString() : QStringLiteral("<br>");
        html += QStringLiteral("<tr><td colspan=\"2\">%1<b>%2</b></td></tr>")
                    .arg(gap, heading.toHtmlEscaped());
        for (const KeyBinding& binding : kBindings) {
            if (binding.scope != scope) continue;
            // Both texts are escaped, so a key or a translated sentence is shown as written.
            html += QStringLiteral("<tr><td style=\"padding-right: 12px\">%1</td><td>%2</td></tr>")
                        .arg(KeysText(binding).toHtmlEscaped(), WhatText(binding).toHtmlEscaped());
        }
    }
    return html + QStringLiteral("</table>");
}
