// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("tg5740"));
    QApplication::setApplicationName(QStringLiteral("tg5740"));
    MainWindow window;
    window.show();
    return QApplication::exec();
}
