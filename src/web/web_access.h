// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Who may do what on the page's server. Reading is open to whoever may connect; a change
// comes only as a POST from the page itself (its origin, never another site's), and with
// the server's token whenever it listens beyond loopback.

struct WebAccess
{
    // Loopback only: the Host must then name loopback too, so that a site whose name was
    // pointed at 127.0.0.1 (DNS rebinding) is not taken for the page.
    bool loopback = true;
    // Empty: no token asked (loopback).
    QByteArray token;
};

// What a request brings that the checks look at; header values as sent, empty when absent.
struct WebRequestFacts
{
    bool post = false;
    bool changing = false; // it changes the instrument (a state or a memory sent)
    QByteArray host;
    QByteArray origin;
    QByteArray fetchSite; // Sec-Fetch-Site, which browsers send with every request
    QByteArray token;     // X-TG5740-Token
};

struct WebRefusal
{
    int status = 403;
    QString reason;
};

// Nothing when the request may go on, else the status and the reason it gets.
std::optional<WebRefusal> CheckWebRequest(const WebRequestFacts& request, const WebAccess& access);

// Headers every answer carries: no framing by other sites, no scripts or connections but
// the page's own, no sniffing of types, no referrer.
QList<QPair<QByteArray, QByteArray>> SecurityHeaders();

// A fresh token of 128 random bits, as 32 hexadecimal digits.
QByteArray NewWebToken();
// Compares in a time that does not depend on where the two first differ.
bool SameToken(const QByteArray& given, const QByteArray& expected);
