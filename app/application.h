#pragma once

#include <memory>

class QApplication;

// Creates the application, which connects to the display. Without a display to show the
// window on, it prints one line saying so, in the locale's language, and ends the program
// with exit status 2; Qt's own messages from the attempt are dropped. Messages of a
// successful start are passed on.
std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv);

// The program's name "Tessorin", its version and its icon, set on the application.
void ConfigureApplication(QApplication& app);
