// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A bare read-and-draw program, the anchor of the editor's redraw: the rows of a point
// table through the sqlite3 C API into a vector (one connection and one prepared statement,
// reset and stepped again each time), then the strip and the canvas drawn with a plain
// QPainter on images of the given sizes: backgrounds, grid, zero lines, the polyline of
// the rows and the margin frame.
class DrawAnchor
{
public:
    DrawAnchor(const char* path, const char* table, QSize strip, QSize canvas);
    ~DrawAnchor();
    DrawAnchor(const DrawAnchor&) = delete;
    DrawAnchor& operator=(const DrawAnchor&) = delete;

    bool isOpen() const { return m_read != nullptr; }
    // Reads the rows and draws the addresses viewStart..viewEnd of 0..lastIndex.
    bool redraw(int viewStart, int viewEnd, int lastIndex);
    const QImage& canvas() const { return m_canvas; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_read = nullptr;
    std::vector<QPointF> m_rows;
    QImage m_strip;
    QImage m_canvas;
};
