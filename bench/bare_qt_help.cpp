// SPDX-License-Identifier: MIT
// The bare anchor of "tg5740ctl --help": a Qt Core program that parses its options and prints
// its help, nothing else.
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bare"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A bare Qt Core program."));
    parser.addHelpOption();
    if (!parser.parse(QCoreApplication::arguments())) {
        return 2;
    }
    std::printf("%s", qPrintable(parser.helpText()));
    return 0;
}
