// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPair>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class EditorWindow;
class MainWindow;
struct CopiedPiece;
struct EditorState;
class QWidget;
class ScriptedDialogs;

// What the window tests set up alike: a fresh program state and hint line, the scripted
// dialogs, a temporary defaults folder holding the example "5740.def", and the main window.
// A test class derives from it after QObject and calls start() in init().
class WindowFixture
{
public:
    WindowFixture();
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

protected:
    // Resets the state, installs the scripted dialogs and makes the defaults folder, from
    // `folderTemplate` (as QTemporaryDir takes it) where one is given. False where the
    // defaults file could not be written.
    bool start(const QString& folderTemplate = {});
    // Creates the main window and shows it.
    void showMainWindow();
    // Clears the queued answers and closes the main window, where there is one.
    void closeWindow();
    // Queues `file` of the folder for the file dialog and opens the editor through its
    // menu item; the editor, or null where it did not open.
    EditorWindow* triggerEditor(const char* file);

    QString path(const char* name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    ScriptedDialogs* m_dialogs = nullptr;
};

// The one editor window open (the tests open one at a time), its state and its copied piece:
// what the tests look at and set up.
EditorWindow* ShownEditor();
EditorState& ShownEditorState();
CopiedPiece& ShownEditorCopy();

// Whether the editor was asked to redraw since the watch began: drawn already (the input the
// tests send runs the event loop), or waiting for the next turn.
class RedrawWatch
{
public:
    explicit RedrawWatch(EditorWindow* editor);
    bool asked() const;
    // The redraws drawn since the watch began.
    qsizetype drawn() const { return m_drawn.count(); }

private:
    EditorWindow* m_editor;
    QSignalSpy m_drawn;
};

// The editor once its window is exposed, drawn at once; null where it is null or never shows.
EditorWindow* Exposed(EditorWindow* editor);

// The value a list of (address, value) rows holds at an address; -99999 where there is none.
int ValueAt(const QList<QPair<int, int>>& rows, int adr);

// Runs `action` once, from inside the running operation, as soon as `ready` holds: the
// operation lets window events through between its commands.
void WhileRunning(const std::function<bool()>& ready, const std::function<void()>& action);

// A click the way the window system delivers it: to the top-level window at the widget's
// centre.
void ClickThroughWindow(QWidget* target);
