/*
 * Stands in for the Dialogs interface in tests. Nothing is shown: each call is recorded in a
 * public vector, and file dialogs answer from queues that a test fills beforehand. Answers are
 * taken oldest first, and an empty queue answers with an empty string, which callers read as a
 * cancel. A test checks messages, openCalls and saveCalls afterwards.
 */
#pragma once
// Dialogs answered by the test: file dialogs return the queued answers (empty = cancel),
// message boxes are recorded.

#include <deque>
#include <vector>

#include "dialogs.h"

struct Message {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    QString details;
};

struct FileDialogCall {
    QString filter;
    QString title;
    QString suggested;  // the name a save dialog was opened with
};

class ScriptedDialogs : public Dialogs {
public:
    void MessageBox(QWidget*, QMessageBox::Icon icon, const QString& caption, const QString& text,
                    const QString& details) override {
        messages.push_back({icon, caption, text, details});
    }
    QString OpenFileName(QWidget*, const QString& filter, const QString& title) override {
        openCalls.push_back({filter, title, {}});
        return Next(openAnswers);
    }
    QString SaveFileName(QWidget*, const QString& filter, const QString& title,
                         const QString& suggested) override {
        saveCalls.push_back({filter, title, suggested});
        return Next(saveAnswers);
    }

    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    std::vector<Message> messages;
    std::vector<FileDialogCall> openCalls;
    std::vector<FileDialogCall> saveCalls;

private:
    // Removes and returns the oldest queued answer, or returns an empty string once none is left.
    static QString Next(std::deque<QString>& answers) {
        if (answers.empty()) return {};
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
};
