// SPDX-License-Identifier: MIT
// The spectrum window of the editor: opened from the memory menu, refreshed by every redraw.
#include "editor/editor_window.h"

#include "core/app_state.h"
#include "core/memory_layout.h"
#include "editor/spectrum_window.h"

void EditorWindow::mnuspectrum_Click()
{
    if (m_spectrum == nullptr) {
        m_spectrum = new SpectrumWindow(this);
        // Undo and redo reach the editor from its spectrum window as well.
        m_spectrum->addActions({m_mnuundo, m_mnuredo});
    }
    if (!m_spectrum->isVisible()) {
        m_spectrum->placeBeside(*this);
        m_spectrum->show();
    }
    updateSpectrum();
    m_spectrum->raise();
}

void EditorWindow::updateSpectrum()
{
    // Nothing to do while the window is closed: redraws stay as cheap as before.
    if (m_spectrum == nullptr || !m_spectrum->isVisible()) {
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
    m_spectrum->showMemory(period, what);
}
