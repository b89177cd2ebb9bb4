// SPDX-License-Identifier: MIT
#pragma once

#include <QCheckBox>

// "Remote On": its handler reacts to the mouse button only, never to the keyboard or to
// the program's own changes of the check mark.
class RemoteCheckBox final : public QCheckBox
{
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

signals:
    void mouseUp();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QCheckBox::mouseReleaseEvent(event);
        emit mouseUp();
    }
};
