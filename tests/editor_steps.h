// SPDX-License-Identifier: MIT
#pragma once
// The steps the editor's window tests take alike: a click on a widget or on a canvas point, a
// value typed into a box, and SQL run on a file by a connection of another program's.

#include "window_input.h"

#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>

inline void Click(QWidget* w)
{
    QTest::mouseClick(WindowOf(w), Qt::LeftButton, {}, InWindow(w, w->rect().center()));
}

inline void ClickCanvas(EditorCanvas* canvas, QPointF user)
{
    QTest::mouseClick(WindowOf(canvas), Qt::LeftButton, {},
                      InWindow(canvas, CanvasPixel(canvas, user)));
}

// Clicks into the box, selects what it holds, types over it and confirms with Enter.
inline void Type(QLineEdit* box, const QString& text)
{
    Click(box);
    QWindow* window = WindowOf(box);
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
    QTest::keyClick(window, Qt::Key_Return);
}

// Runs the statements on the file through a connection of its own; false at the first that
// fails.
inline bool Exec(const QString& path, const QStringList& statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "exec");
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString& s : statements) {
            ok = ok && q.exec(s);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("exec"));
    return ok;
}
