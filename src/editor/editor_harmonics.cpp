// SPDX-License-Identifier: MIT
// The harmonics window of the editor: opened from the memory menu, refreshed by every redraw.
#include "editor/editor_window.h"

#include "core/app_state.h"
#include "core/memory_layout.h"
#include "editor/harmonics_window.h"

void EditorWindow::mnuharmonics_Click()
{
    if (m_harmonics == nullptr) {
        m_harmonics = new HarmonicsWindow(this);
        // Undo and redo reach the editor from its harmonics window as well.
        m_harmonics->addActions({m_mnuundo, m_mnuredo});
    }
    if (!m_harmonics->isVisible()) {
        m_harmonics->placeBeside(*this);
        m_harmonics->show();
    }
    updateHarmonics();
    m_harmonics->raise();
}

void EditorWindow::updateHarmonics()
{
    // Nothing to do while the window is closed: redraws stay as cheap as before.
    if (m_harmonics == nullptr || !m_harmonics->isVisible()) {
        return;
    }
    // The memory of the checked size, its stored addresses as one period: 0..4095 or 0..16383.
    // In "Edit signal" the memory arrays keep what the memory table held; the signal becomes
    // memory only through "Generate memory data".
    const AppState& app = App();
    const bool small = memory4k();
    const std::span<const std::int16_t> period =
        small ? std::span<const std::int16_t>(app.Arb4Points).first(kArb4StoredPoints)
              : std::span<const std::int16_t>(app.Arb16Points).first(kArb16StoredPoints);
    QString what = small ? QStringLiteral("4K memory") : QStringLiteral("16K memory");
    if (editingSignal()) {
        what += QStringLiteral(" (not the signal being edited)");
    }
    m_harmonics->showMemory(period, what);
}
