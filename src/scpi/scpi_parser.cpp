// SPDX-License-Identifier: MIT
#include "scpi/scpi_parser.h"

#include <functional>

namespace {
// The newline is not among them, since it ends the line before the parser sees it.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool IsMnemonicChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A block's length from its header at `at` ("#" digit length...): the header's size and
// the data's; nothing while the header is incomplete, -1 for a malformed one.
struct BlockHeader
{
    // For "#3100" followed by its data, headerBytes is 5 and dataBytes is 100. The data begins at
    // the "#" plus headerBytes.
    qsizetype headerBytes = 0;
    qsizetype dataBytes = 0;
};
std::optional<BlockHeader> ReadBlockHeader(const QByteArray& b, qsizetype at, bool& malformed)
{
    // Two cases return nothing, and this flag tells them apart: false means that more bytes may
    // complete the header, true means that none can.
    malformed = false;
    if (at + 1 >= b.size()) {
        return std::nullopt;
    }
    const char d = b[at + 1];
    if (d < '1' || d > '9') {
        malformed = true; // "#0" (indefinite) and anything else are not taken
        return std::nullopt;
    }
    const int digits = d - '0';
    // Until all the announced digits are here the length is unknown, and reading on would pass the
    // end of the buffer.
    if (at + 2 + digits > b.size()) {
        return std::nullopt;
    }
    qsizetype length = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = b[at + 2 + i];
        if (c < '0' || c > '9') {
            malformed = true;
            return std::nullopt;
        }
        // At most nine digits are read, so the length stays below 1000000000 and cannot overflow.
        length = length * 10 + (c - '0');
    }
    return BlockHeader{2 + digits, length};
}
} // namespace

// Scans from the start on each call and keeps no state between calls, so the caller passes the
// whole unfinished line again once more bytes have come.
UnitEnd FindUnitEnd(const QByteArray& buffer, qsizetype limit)
{
    UnitEnd end;
    bool quoted = false;
    char quote = 0;
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        // The terminator counts towards the limit: with a limit of 10 a newline at index 9 is
        // accepted, and reaching index 10 is too long.
        if (i >= limit) {
            end.tooLong = true;
            return end;
        }
        const char c = buffer[i];
        // The terminator ends a line even inside a string, so that an unclosed quote costs
        // one line, not all that follow.
        if (c == '\n') {
            end.terminator = i;
            return end;
        }
        if (quoted) {
            quoted = c != quote;
            continue;
        }
        if (c == '"' || c == '\'') {
            quoted = true;
            quote = c;
        } else if (c == '#') {
            bool malformed = false;
            const std::optional<BlockHeader> h = ReadBlockHeader(buffer, i, malformed);
            if (malformed) {
                continue; // the parser says what is wrong with it
            }
            if (!h) {
                return end;
            }
            // Decided from the announced length alone, so an oversized block is refused before its
            // bytes are collected.
            if (i + h->headerBytes + h->dataBytes >= limit) {
                end.tooLong = true;
                return end;
            }
            if (i + h->headerBytes + h->dataBytes > buffer.size()) {
                return end;
            }
            // Jumps over the data, in which a newline or a quote is just a byte. For "#12ab" at
            // index 10 i becomes 14, and the loop's ++i moves to 15, the first byte after the
            // block.
            i += h->headerBytes + h->dataBytes - 1;
        }
    }
    return end;
}

// Walks the line once with the single index i. Each pass of the outer loop reads a header, then
// its parameters, then a ";". A blank line or a trailing ";" ends without an error, whereas ";;"
// fails because a header must follow.
ScpiMessage ParseProgramMessage(const QByteArray& line)
{
    ScpiMessage message;
    qsizetype i = 0;
    const qsizetype n = line.size();
    const auto skipSpace = [&] {
        while (i < n && IsSpace(line[i])) {
            ++i;
        }
    };
    // Returns a copy of the message as built so far: commands completed before the error stay in
    // it, and the one being read is left out.
    const auto fail = [&](int code, const QString& text) {
        message.error = ScpiParseError{code, text};
        return message;
    };
    while (true) {
        skipSpace();
        if (i >= n) {
            return message;
        }
        ScpiCommand command;
        const qsizetype headerStart = i;
        if (line[i] == '*') {
            command.common = true;
            ++i;
        } else if (line[i] == ':') {
            command.root = true;
            ++i;
        }
        while (true) {
            const qsizetype start = i;
            while (i < n && IsMnemonicChar(line[i])) {
                ++i;
            }
            if (i == start) {
                return fail(-102, QStringLiteral("Syntax error; a header expected at \"%1\"")
                                      .arg(QString::fromLatin1(line.mid(start, 20))));
            }
            command.mnemonics << QString::fromLatin1(line.mid(start, i - start)).toUpper();
            // A common command has a single mnemonic, so the ":" in "*IDN:X" is not consumed here
            // and fails the check after the header.
            if (i < n && line[i] == ':' && !command.common) {
                ++i;
                continue;
            }
            break;
        }
        if (i < n && line[i] == '?') {
            command.query = true;
            ++i;
        }
        command.headerText = line.mid(headerStart, i - headerStart);
        // A space, a ";" or the end of the line must follow the header; this is what refuses
        // "FREQ?5".
        if (i < n && !IsSpace(line[i]) && line[i] != ';') {
            return fail(-102, QStringLiteral("Syntax error; \"%1\" after the header %2")
                                  .arg(QChar::fromLatin1(line[i]))
                                  .arg(QString::fromLatin1(command.headerText)));
        }
        skipSpace();
        // The parameters, up to the ";" that ends the command.
        bool expectParameter = false;
        // After a comma a ";" does not end the loop, so "A 1,;B" goes in once more and fails on an
        // empty parameter.
        while (i < n && (line[i] != ';' || expectParameter)) {
            skipSpace();
            ScpiParameter p;
            if (i < n && (line[i] == '"' || line[i] == '\'')) {
                const char q = line[i];
                // The string ends at the next quote of the same kind, so the other kind of quote,
                // ";" and "," may stand inside it.
                const qsizetype close = line.indexOf(q, i + 1);
                if (close < 0) {
                    return fail(-102, QStringLiteral("Syntax error; a string without its end"));
                }
                p.text = line.mid(i + 1, close - i - 1);
                p.quoted = true;
                i = close + 1;
            } else if (i < n && line[i] == '#') {
                bool malformed = false;
                const std::optional<BlockHeader> h = ReadBlockHeader(line, i, malformed);
                // Here the line is complete, so an unfinished header and a malformed one are the
                // same error. The size test keeps mid() from returning fewer bytes than announced.
                if (!h || i + h->headerBytes + h->dataBytes > n) {
                    return fail(-161, QStringLiteral("Invalid block data; the block's header or "
                                                     "its bytes are not complete"));
                }
                p.text = line.mid(i + h->headerBytes, h->dataBytes);
                p.block = true;
                i += h->headerBytes + h->dataBytes;
            } else {
                const qsizetype start = i;
                // Plain text runs to the next "," or ";", with inner spaces kept: "1 MHZ" is one
                // parameter.
                while (i < n && line[i] != ',' && line[i] != ';') {
                    ++i;
                }
                p.text = line.mid(start, i - start).trimmed();
                if (p.text.isEmpty()) {
                    return fail(-102, QStringLiteral("Syntax error; an empty parameter"));
                }
            }
            command.parameters << p;
            skipSpace();
            expectParameter = false;
            if (i < n && line[i] == ',') {
                ++i;
                expectParameter = true;
            } else if (i < n && line[i] != ';') {
                // Reached only after a string or a block, as plain text stops at nothing but a
                // separator or the end of the line.
                return fail(-103, QStringLiteral("Invalid separator after a parameter"));
            }
        }
        // Covers a comma that is the last character of the line, where the loop ends before it
        // could read a parameter.
        if (expectParameter) {
            return fail(-102, QStringLiteral("Syntax error; a parameter expected after \",\""));
        }
        message.commands << command;
        if (i < n && line[i] == ';') {
            ++i;
        }
    }
}

// The short form is the pattern's capitals and digits: "FREQuency" gives FREQ. Nothing between the
// two forms is taken, so FREQU fails. `typed` must already be upper case, and the pattern must
// come without brackets.
bool MnemonicMatches(const QString& pattern, const QString& typed)
{
    QString shortForm;
    for (const QChar c : pattern) {
        if (c.isUpper() || c.isDigit()) {
            shortForm += c;
        }
    }
    return typed == shortForm || typed == pattern.toUpper();
}

QStringList PatternNodes(const QString& pattern)
{
    return pattern.split(u':', Qt::SkipEmptyParts);
}

QString PatternText(const QString& pattern)
{
    // "[SOURce]:FREQuency:[CW]" as manuals write it: "[SOURce:]FREQuency[:CW]".
    QString text;
    const QStringList nodes = PatternNodes(pattern);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        QString node = nodes[i];
        // The brackets move around the colon: an optional first node takes the colon behind it, a
        // later one the colon before it.
        const bool optional = node.startsWith(u'[');
        node.remove(u'[').remove(u']');
        if (optional && i == 0) {
            text += u'[' + node + QStringLiteral(":]");
        } else if (optional) {
            text += QStringLiteral("[:") + node + u']';
        } else {
            // After an optional first node its bracket holds the colon.
            text +=
                (i == 0 || text.endsWith(QStringLiteral(":]")) ? QString() : QStringLiteral(":")) +
                node;
        }
    }
    return text;
}

bool HeaderMatches(const QString& pattern, const QStringList& typed)
{
    const QStringList nodes = PatternNodes(pattern);
    // Tries each way of leaving out the optional nodes.
    const std::function<bool(qsizetype, qsizetype)> match = [&](qsizetype p, qsizetype t) {
        // Both sides must run out together; mnemonics left over after the last node are no match.
        if (p == nodes.size()) {
            return t == typed.size();
        }
        QString node = nodes[p];
        const bool optional = node.startsWith(u'[');
        node.remove(u'[').remove(u']');
        // Tries the node as typed first and, if the rest then fails, falls through to leaving it
        // out. For "[SOURce]:FREQuency:[CW]" and FREQ, SOURce is skipped, FREQ matches, CW is
        // skipped, and both lists are used up.
        if (t < typed.size() && MnemonicMatches(node, typed[t]) && match(p + 1, t + 1)) {
            return true;
        }
        return optional && match(p + 1, t);
    };
    return match(0, 0);
}
