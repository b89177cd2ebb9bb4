// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

// "About/Support": the program's name, where to get support, and the home page.
class AboutDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // The maker's home page; a setting ("about/homePage") with this default.
    static QString homePage();
    static inline const QString kDefaultHomePage = QStringLiteral("https://www.tg5740.example/");

    void Command1_Click();
    void Label14_Click();
};
