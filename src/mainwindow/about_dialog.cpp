// SPDX-License-Identifier: MIT
#include "mainwindow/about_dialog.h"

#include "core/app_state.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

// Builds the non-modal about box in code and wires its two buttons. The home page address is
// looked up once for the link button's caption and again when that button is clicked, so a setting
// changed while the box is open takes effect on the click although the caption stays. Closing the
// box deletes it, so a pointer kept to it has to clear itself, as the main window's QPointer does.
AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("About/Support"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("KLV5740"), this);
    name->setObjectName(QStringLiteral("Label1"));
    QFont big = name->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    auto* program =
        new QLabel(QStringLiteral("Control program for the TG5740 signal and arbitrary-waveform "
                                  "generators\nVersion ") +
                       QStringLiteral(TG5740_VERSION),
                   this);
    program->setAlignment(Qt::AlignCenter);
    layout->addWidget(program);

    auto* support = new QLabel(QStringLiteral("Support:"), this);
    QFont bold = support->font();
    bold.setBold(true);
    support->setFont(bold);
    layout->addWidget(support);
    layout->addWidget(new QLabel(
        QStringLiteral("Questions about the instrument and this program: see the home page,\n"
                       "or the manuals in the \"?\" menu."),
        this));

    auto* home = new QPushButton(homePage(), this);
    home->setObjectName(QStringLiteral("Label14"));
    home->setFlat(true);
    home->setCursor(Qt::PointingHandCursor);
    home->setToolTip(QStringLiteral("Open the home page in the web browser"));
    // The text takes the dialog's link colour, so the flat button reads as a link in the current
    // colour scheme.
    QPalette link = home->palette();
    link.setColor(QPalette::ButtonText, palette().color(QPalette::Link));
    home->setPalette(link);
    layout->addWidget(home, 0, Qt::AlignLeft);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignRight);

    connect(ok, &QPushButton::clicked, this, &AboutDialog::Command1_Click);
    connect(home, &QPushButton::clicked, this, &AboutDialog::Label14_Click);
}

// Reads the stored setting on each call; kDefaultHomePage is returned only when the key has no
// stored value.
QString AboutDialog::homePage()
{
    return QSettings().value(QStringLiteral("about/homePage"), kDefaultHomePage).toString();
}

void AboutDialog::Command1_Click()
{
    close();
}

void AboutDialog::Label14_Click()
{
    App().OpenUrl(QUrl(homePage()));
}
