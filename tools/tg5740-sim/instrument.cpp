// SPDX-License-Identifier: MIT
#include "instrument.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {
// Interprets the generator's text protocol one line at a time and keeps the resulting state in the
// object. handle() compares the lower-cased line with waveform and mode names, then queries,
// memory access and settings, and the first match decides. Queries return text built from the
// fields that earlier settings changed, while settings return nothing. Numbers are read leniently:
// text that does not start with a number counts as zero, and no range is checked.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    // A search that may start no later than position 0 can match only at the beginning, so the
    // rest of the string is not scanned.
    return s.rfind(prefix, 0) == 0;
}

double Number(const std::string& s)
{
    return std::strtod(s.c_str(), nullptr);
}

std::string Fixed(double v, int decimals)
{
    char buffer[64];
    // Always writes the given number of decimals: 1000 with four gives "1000.0000". A value too
    // long for the buffer is cut off at 63 characters.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

// "arp4:17=?" or "arp16:0=-2048": memory size, address and the text after '='.
bool ParsePoint(const std::string& line, int& size, int& address, std::string& value)
{
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string head = line.substr(0, colon);
    if (head == "arp4") {
        size = 4;
    } else if (head == "arp16") {
        size = 16;
    } else {
        return false;
    }
    const std::size_t eq = line.find('=', colon);
    if (eq == std::string::npos) {
        return false;
    }
    // In "arp4:17=?" the colon is at 4 and the '=' at 7, so two characters from position 5 are
    // taken, "17".
    address = std::atoi(line.substr(colon + 1, eq - colon - 1).c_str());
    value = line.substr(eq + 1);
    return true;
}
} // namespace

// Puts one token per group in a fixed order. An instrument in its initial state gives
// "OT0;RFI;SW0;SIN;AM0;SK0;CTM;VPP".
std::string VirtualInstrument::status() const
{
    if (statusOverride) {
        return *statusOverride;
    }
    // One token per group, separated so that no token can be read inside another.
    std::string s;
    auto add = [&s](const std::string& token) {
        if (!s.empty()) {
            s += ';';
        }
        s += token;
    };
    add(output ? "OT1" : "OT0");
    add(intRef ? "RFI" : "RFX");
    // The spacing shows only while the sweep is on. With the sweep off, sweepLog keeps its value
    // and appears again after "sw1".
    add(!sweepOn ? "SW0" : (sweepLog ? "SG1" : "SL1"));
    static const std::map<std::string, std::string> signals = {
        {"sin", "SIN"},  {"sqr", "SQR"},   {"tri", "TRI"},   {"rmp", "RMP"}, {"rmn", "RMN"},
        {"arb4", "AR4"}, {"arb16", "A16"}, {"noise", "WNS"}, {"pink", "PNS"}};
    // at() throws for a name that is not in the table. handle() stores only names from its
    // waveforms list, so a waveform added there needs an entry here too.
    add(signals.at(signal));
    add(am == '0' ? "AM0" : (am == 'x' ? "AMX" : "AMI"));
    add(keying == '0' ? "SK0" : (keying == 'p' ? "PS1" : "FS1"));
    static const std::map<std::string, std::string> modes = {
        {"ctm", "CTM"}, {"gtm+", "GT+"}, {"gtm-", "GT-"}, {"trm+", "TR+"}, {"trm-", "TR-"}};
    // The same bond holds between this table and the modeNames list in handle().
    add(modes.at(mode));
    add(vpp ? "VPP" : "RMS");
    return s;
}

// The comparisons use a lower-cased copy, and raw is kept for echoing the address of a memory
// query. A setting and a line that is not understood both return nothing, so the caller has to
// look at known to tell them apart.
std::optional<std::string> VirtualInstrument::handle(const std::string& raw, bool& known)
{
    known = true;
    const std::string line = Lower(raw);
    static const char* const waveforms[] = {"sin",  "sqr",   "tri",   "rmp", "rmn",
                                            "arb4", "arb16", "noise", "pink"};
    for (const char* w : waveforms) {
        if (line == w) {
            signal = w;
            return std::nullopt;
        }
    }
    static const char* const modeNames[] = {"ctm", "gtm+", "gtm-", "trm+", "trm-"};
    for (const char* m : modeNames) {
        if (line == m) {
            mode = m;
            return std::nullopt;
        }
    }
    // Queries.
    if (line == "id?") {
        return identity;
    }
    if (line == "ver?") {
        return version;
    }
    if (line == "sta?") {
        return status();
    }
    if (line == "stt?") {
        return Fixed(sweepStart, 4);
    }
    if (line == "stp?") {
        return Fixed(sweepStop, 4);
    }
    if (line == "swt?") {
        return Fixed(sweepTime, 2);
    }
    if (line == "amt?") {
        return std::to_string(amDepth);
    }
    if (line == "fk0?") {
        return Fixed(carrier, 4);
    }
    if (line == "fk1?") {
        return Fixed(hop, 4);
    }
    if (line == "ph0?") {
        return Fixed(phase0, 1);
    }
    if (line == "ph1?") {
        return Fixed(phase1, 1);
    }
    if (line == "amp?") {
        return Fixed(level, 4);
    }
    if (line == "ofs?") {
        return Fixed(offset, 4);
    }
    if (line == "frq?") {
        return Fixed(frequency, 4);
    }
    // Memory.
    int size = 0;
    int address = 0;
    std::string value;
    if (ParsePoint(line, size, address, value)) {
        auto& memory = size == 4 ? arb4 : arb16;
        if (value == "?") {
            // A point that was never written reads as 0, and find() keeps the query from adding an
            // entry for it. The reply repeats the caller's spelling up to the '=': "ARP4:17=?"
            // with 5 stored gives "ARP4:17=5".
            const auto it = memory.find(address);
            return raw.substr(0, raw.find('=') + 1) +
                   std::to_string(it == memory.end() ? 0 : it->second);
        }
        memory[address] = std::atoi(value.c_str());
        return std::nullopt;
    }
    if (line == "arc4" || line == "arc16") {
        memoryTarget = line == "arc4" ? 4 : 16;
        return std::nullopt;
    }
    if (line == "are") {
        memoryTarget = 0;
        return std::nullopt;
    }
    // Settings.
    if (line == "sw0") {
        sweepOn = false;
    } else if (line == "sw1") {
        sweepOn = true;
    } else if (line == "lin") {
        sweepLog = false;
    } else if (line == "log") {
        sweepLog = true;
    } else if (StartsWith(line, "stt:")) {
        sweepStart = Number(line.substr(4));
    } else if (StartsWith(line, "stp:")) {
        sweepStop = Number(line.substr(4));
    } else if (StartsWith(line, "swt:")) {
        sweepTime = Number(line.substr(4));
    } else if (line == "rfi") {
        intRef = true;
    } else if (line == "rfx") {
        intRef = false;
    } else if (line == "am0") {
        am = '0';
    } else if (StartsWith(line, "amx:") || StartsWith(line, "ami:")) {
        // The form with a colon sets only the depth: "amx:30" stores 30 and leaves the modulation
        // as it was, on or off. Both prefixes are four characters long, so one offset serves both.
        amDepth = std::atoi(line.c_str() + 4);
    } else if (line == "amx") {
        am = 'x';
    } else if (line == "ami") {
        am = 'i';
    } else if (line == "psk0") {
        // Switching off one kind of keying must not end the other: "psk0" while FSK is on changes
        // nothing.
        if (keying == 'p') {
            keying = '0';
        }
    } else if (line == "fsk0") {
        if (keying == 'f') {
            keying = '0';
        }
    } else if (line == "psk1") {
        // One field holds the kind of keying, so switching on PSK ends FSK, and the reverse.
        keying = 'p';
    } else if (line == "fsk1") {
        keying = 'f';
    } else if (StartsWith(line, "ph0:")) {
        phase0 = Number(line.substr(4));
    } else if (StartsWith(line, "ph1:")) {
        phase1 = Number(line.substr(4));
    } else if (StartsWith(line, "fk0:")) {
        carrier = Number(line.substr(4));
    } else if (StartsWith(line, "fk1:")) {
        hop = Number(line.substr(4));
    } else if (StartsWith(line, "frq:")) {
        frequency = Number(line.substr(4));
    } else if (StartsWith(line, "amp:")) {
        level = Number(line.substr(4));
    } else if (line == "vpp") {
        vpp = true;
    } else if (line == "vrms") {
        vpp = false;
    } else if (StartsWith(line, "ofs:")) {
        offset = Number(line.substr(4));
    } else if (line == "ot1") {
        output = true;
    } else if (line == "ot0") {
        output = false;
    } else if (StartsWith(line, "time:")) {
        // Kept as text, in lower case and without parsing.
        time = line.substr(5);
    } else if (StartsWith(line, "date:")) {
        date = line.substr(5);
    } else if (line == "rm0") {
        remote = false;
    } else {
        known = false;
    }
    return std::nullopt;
}
