// SPDX-License-Identifier: MIT
#include "scpi/scpi_session.h"

namespace {
constexpr int kQueueOverflow = -350;
constexpr char16_t kLastAscii = 0x7e;
} // namespace

void ScpiErrorQueue::push(int code, const QString& text)
{
    if (m_entries.size() >= kCapacity) {
        m_entries.back() = Entry{kQueueOverflow, QStringLiteral("Queue overflow")};
        return;
    }
    m_entries.push_back(Entry{code, text});
}

QString ScpiErrorQueue::next()
{
    if (m_entries.empty()) {
        return QStringLiteral("0,\"No error\"");
    }
    const Entry e = m_entries.front();
    m_entries.pop_front();
    // A string's quotes are doubled inside it.
    QString text = e.text;
    text.replace(u'"', QStringLiteral("\"\""));
    text.replace(u'\n', u' ');
    // Replies are 7-bit ASCII, which clients such as PyVISA decode by default: the limits'
    // degree sign becomes a word, anything else beyond ASCII a question mark.
    text.replace(u'\u00b0', QStringLiteral(" deg"));
    for (QChar& ch : text) {
        if (ch.unicode() > kLastAscii) {
            ch = u'?';
        }
    }
    return QString::number(e.code) + QStringLiteral(",\"") + text + u'"';
}

void ScpiSession::error(int code, const QString& text)
{
    errors.push(code, text);
    if (code <= -100 && code > -200) {
        esr |= EventStatus::kCommandError;
    } else if (code <= -200 && code > -300) {
        esr |= EventStatus::kExecutionError;
    } else if (code <= -400 && code > -500) {
        esr |= EventStatus::kQueryError;
    } else {
        esr |= EventStatus::kDeviceError;
    }
}

std::uint8_t ScpiSession::statusByte() const
{
    std::uint8_t stb = 0;
    if (errors.size() > 0) {
        stb |= StatusByte::kErrorAvailable;
    }
    if ((esr & ese) != 0) {
        stb |= StatusByte::kEventSummary;
    }
    if ((stb & StatusByte::kEventSummary) != 0) {
        stb |= StatusByte::kMasterSummary;
    }
    return stb;
}
