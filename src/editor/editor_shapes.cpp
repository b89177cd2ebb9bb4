// SPDX-License-Identifier: MIT
// Waveforms from shapes and formulas: the dialog, and its values written to the table.
#include "editor/editor_window.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/memory_layout.h"
#include "editor/shape_dialog.h"

#include <algorithm>

namespace {
// The undo history names a shape or formula written by the dialog so.
const QString kShapeStep = QStringLiteral("Shape");
} // namespace

// Only opens the dialog: open() returns at once, and the write happens later, when "OK" runs the
// lambda. The memory size may have changed by then, so applyShape checks the range again.
void EditorWindow::mnushape_Click()
{
    m_unreadableReported.clear();
    const EditorState& ed = m_ed;
    const int last = lastWritableAddress();
    const AddressRange whole{0, last + 1};
    // Clamped because the view may reach past the last address. With last at 4095, a view of
    // 3000..5000 becomes first 3000 and count 1096.
    const int shownFirst = std::clamp<int>(ed.ViewStart, 0, last);
    const int shownLast = std::clamp<int>(ed.ViewEnd, shownFirst, last);
    const AddressRange shown{shownFirst, shownLast - shownFirst + 1};
    auto* dialog = new ShapeDialog(whole, shown, LastIndexFor(memory4k()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        applyShape(dialog->range(), dialog->result(), dialog->resultName());
    });
    dialog->open();
}

bool EditorWindow::applyShape(AddressRange range, const WaveValues& values, const QString& name)
{
    m_unreadableReported.clear();
    // The smallest of three ends wins, so every address written has a value: a range from 0 with
    // 1000 values ends at 999. An empty result gives an end below range.first, which the next test
    // turns away.
    const int last = std::min({range.last(), lastWritableAddress(),
                               range.first + static_cast<int>(values.values.size()) - 1});
    if (range.first < 0 || last < range.first || m_data1.recordset() == nullptr) {
        return false;
    }
    const auto write = [&] {
        if (!beginWrite()) {
            return false;
        }
        bool ok = true;
        {
            const BusyPointer busy;
            const auto valueAt = [&](int adr) {
                return static_cast<int>(values.values[static_cast<std::size_t>(adr - range.first)]);
            };
            if (editingSignal()) {
                // A construction point at every address; points there before take the value.
                for (int a = range.first; a <= last && ok; ++a) {
                    // The first failed point stops the loop, and ok stays false for endWrite.
                    ok = m_data1.setPoint(a, valueAt(a));
                }
            } else {
                ok = m_data1.writeValues(range.first, last, valueAt);
            }
        }
        // Reached after a failed write too, so that each successful beginWrite is paired with an
        // endWrite.
        return endWrite(ok);
    };
    if (!recordEdit(kShapeStep, write)) {
        return false;
    }
    RedrawEditor();
    reportEdit(QStringLiteral("%1 written to %2..%3; %4 point(s) held to %5")
                   .arg(name)
                   .arg(range.first)
                   .arg(last)
                   .arg(values.held)
                   .arg(kPointRangeText));
    return true;
}
