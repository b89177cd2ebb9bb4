// SPDX-License-Identifier: MIT
#include "mainwindow/main_window.h"
#include "storage/safe_file.h"
#include "ui/widget_seams.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

// Starts the program: a lone version or help flag is answered on the console, otherwise the Qt
// application and main window are built and the event loop runs until exit.
int main(int argc, char** argv)
{
    // Answered before any window system is needed, so that scripts and packages can ask.
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0)) {
        std::printf("tg5740 %s\n", TG5740_VERSION);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: tg5740 [--version]\nControl program for TG5740 signal generators.\n");
        return 0;
    }
    IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    // A default-constructed QSettings, as the about box uses, finds its store by these two names,
    // so they are set before the window exists.
    QApplication::setOrganizationName(QStringLiteral("tg5740"));
    QApplication::setApplicationName(QStringLiteral("tg5740"));
    QApplication::setApplicationVersion(QStringLiteral(TG5740_VERSION));
    InstallWidgetSeams();
    MainWindow window;
    window.show();
    return QApplication::exec();
}
