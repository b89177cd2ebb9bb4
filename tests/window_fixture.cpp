// SPDX-License-Identifier: MIT
#include "window_fixture.h"

#include "core/app_state.h"
#include "core/hint_line.h"
#include "core/operation.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_window.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "ui/busy_pointer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

// Builds the surroundings of a window test and gives it ways to reach and drive the open editor.
// start() comes first, since the other members use the dialogs and folder it creates;
// showMainWindow() must precede triggerEditor(). The free functions find the editor among the
// application's top-level widgets, so they need no fixture.
WindowFixture::WindowFixture() = default;
// Defined here because the header only declares MainWindow, and unique_ptr needs the complete type
// to delete it. The window is destroyed before the folder, in reverse order of declaration.
WindowFixture::~WindowFixture() = default;

bool WindowFixture::start(const QString& folderTemplate)
{
    ResetAppState();
    Hint().reset();
    InstallBusyPointer();
    m_dialogs = &InstallScriptedDialogs();
    m_dir = folderTemplate.isEmpty() ? std::make_unique<QTemporaryDir>()
                                     : std::make_unique<QTemporaryDir>(folderTemplate);
    App().DefaultsFolder = m_dir->path();
    QFile def(QDir(m_dir->path()).filePath(QStringLiteral("5740.def")));
    if (!def.open(QIODevice::WriteOnly)) {
        return false;
    }
    def.write(ExampleDefaultsFile());
    def.close();
    return true;
}

void WindowFixture::showMainWindow()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

// Does nothing without a window, so it can be called again after a test has closed it.
void WindowFixture::closeWindow()
{
    if (m_window) {
        m_dialogs->answers.clear();
        m_window->close();
        m_window.reset();
    }
}

EditorWindow* WindowFixture::triggerEditor(const char* file)
{
    // Queued before the trigger, because the editor is read as soon as trigger() returns.
    m_dialogs->files.push_back(path(file));
    m_window->findChild<QAction*>(QStringLiteral("mnueditor"))->trigger();
    return m_window->editor();
}

QString WindowFixture::path(const char* name) const
{
    return QDir(m_dir->path()).filePath(QString::fromLatin1(name));
}

EditorWindow* ShownEditor()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* editor = qobject_cast<EditorWindow*>(w);
            editor != nullptr && !editor->isHidden()) {
            return editor;
        }
    }
    return nullptr;
}

EditorState& ShownEditorState()
{
    EditorWindow* editor = ShownEditor();
    Q_ASSERT(editor != nullptr);
    return editor->state();
}

CopiedPiece& ShownEditorCopy()
{
    EditorWindow* editor = ShownEditor();
    Q_ASSERT(editor != nullptr);
    return editor->copied();
}

RedrawWatch::RedrawWatch(EditorWindow* editor)
    : m_editor(editor), m_drawn(editor, &EditorWindow::redrawn)
{
}

bool RedrawWatch::asked() const
{
    return m_drawn.count() > 0 || m_editor->redrawRequested();
}

EditorWindow* Exposed(EditorWindow* editor)
{
    if (editor == nullptr || !QTest::qWaitForWindowExposed(editor)) {
        return nullptr;
    }
    editor->RedrawEditor();
    return editor;
}

int ValueAt(const QList<QPair<int, int>>& rows, int adr)
{
    for (const auto& [a, v] : rows) {
        if (a == adr) {
            return v;
        }
    }
    // Lies far outside the point values, so a missing address cannot pass for a real one.
    return -99999;
}

void WhileRunning(const std::function<bool()>& ready, const std::function<void()>& action)
{
    auto* timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, action] {
        if (OperationRunning() && ready()) {
            // Stopped before the action, which may run an event loop and would otherwise be
            // started again from it. deleteLater keeps the timer, and the lambda it owns, alive
            // until this call is over.
            timer->stop();
            timer->deleteLater();
            action();
        }
    });
    timer->start();
}

void ClickThroughWindow(QWidget* target)
{
    QWidget* top = target->window();
    // Whatever widget lies at that point gets the click, so one covering the target would take it.
    // The window needs its native handle by then.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      target->mapTo(top, target->rect().center()));
}
