// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <string>

// The generator's state and its line protocol, without any I/O.
class VirtualInstrument
{
public:
    std::string identity = "TG5740-2";
    std::string version = "TG5740-2 V1.10 (virtual)";
    std::optional<std::string> statusOverride; // fixed reply to "sta?"

    // Handles one received line (without terminator). Returns the reply without its
    // terminator when the line is a query, nothing for a setting. Sets known=false for a
    // line the instrument does not understand.
    std::optional<std::string> handle(const std::string& line, bool& known);

    // State, as the front panel would show it.
    std::string signal = "sin";
    std::string mode = "ctm";
    bool sweepOn = false;
    bool sweepLog = false;
    double sweepStart = 1000.0, sweepStop = 50000.0, sweepTime = 1.0;
    bool intRef = true;
    char am = '0'; // '0' off, 'x' external, 'i' internal
    int amDepth = 50;
    char keying = '0'; // '0' off, 'p' PSK, 'f' FSK
    double phase0 = 90.0, phase1 = 180.0;
    double carrier = 1000.0, hop = 1100.0;
    double frequency = 1000.0;
    double level = 1.0;
    bool vpp = true;
    double offset = 0.0;
    bool output = false;
    bool remote = true;
    std::string time, date;
    int memoryTarget = 0; // 4 or 16 while a memory send is open
    std::map<int, int> arb4, arb16;

    std::string status() const;
};
