// SPDX-License-Identifier: MIT
#pragma once

class QUrl;

// Opens a document or address in the desktop's viewer (QDesktopServices).
bool OpenWithDesktopServices(const QUrl& url);
