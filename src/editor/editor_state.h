// SPDX-License-Identifier: MIT
#pragma once

#include "core/memory_layout.h"

#include <array>
#include <cstdint>

// The line being drawn with "Set Point/Line": its start and its moving end (user units).
struct PendingLineCoords
{
    float X1 = 0.0F;
    float Y1 = 0.0F;
    float X2 = 0.0F;
    float Y2 = 0.0F;
};

// The range last copied (or imported from the oscilloscope) and its values: element 0 is the
// value at CopyStart. Paste and Fit use only this.
struct CopiedPiece
{
    std::int16_t CopyStart = 0;
    std::int16_t CopyEnd = 0;
    std::array<std::int16_t, kArb16Size> CopyBuffer{};
};

// What the editor keeps from one of its windows to the next, for the run: the main window
// holds it and hands it to each editor it opens.
struct EditorSession
{
    CopiedPiece Copy;
    // The "Spectrum" window was open when the editor last closed: it opens again with the
    // editor. 5740.def has no place for it.
    bool SpectrumOpen = false;
};

// The state of one editor window: the addresses shown and the mouse's gestures on the strip
// and the canvas. It lives and dies with the window.
struct EditorState
{
    std::int16_t ViewStart = 0;
    std::int16_t ViewEnd = 0;
    std::int16_t ViewMargin = 0;
    std::int32_t LastIndex = kArb4LastAddress; // kArb16LastAddress without "&4K Signal"
    bool CrosshairCleared = false;
    float CrosshairX = 0.0F;
    float CrosshairY = 0.0F;
    bool LinePending = false;
    PendingLineCoords PendingLine;
    bool CopySelecting = false;
    bool PasteMoving = false;
    bool ZoomDragActive = false;
    std::int16_t ZoomDragStart = 0;
    std::int16_t ZoomDragEnd = 0;
    // The copy drag in progress: its start, and its end (-1 until it has moved).
    std::int16_t CopyDragStart = 0;
    std::int16_t CopyDragEnd = -1;
    std::int16_t PastePosition = 0;
    bool ScopeImportFailed = false;
};
