#pragma once

class QApplication;

// The program's name "Tessorin", its version and its icon, set on the application.
void ConfigureApplication(QApplication& app);
