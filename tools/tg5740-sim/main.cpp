// SPDX-License-Identifier: MIT
// tg5740-sim: a virtual TG5740 generator on a pseudo-terminal.
#include "instrument.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace {
// Opens a pseudo-terminal, prints its device name and answers the lines that arrive there until
// SIGINT or SIGTERM. The loop in main gathers bytes into lines ended by a carriage return and
// hands them to a VirtualInstrument. Its reply passes through replacements chosen by the options
// before WriteAll sends it. The terminal's settings are read along with the data, so a program
// using the wrong rate or format gets a garbled exchange. Two Pacers, one per direction, hold the
// traffic to the line's rate when that is asked for.
volatile std::sig_atomic_t g_stop = 0;
// Only sets a flag, which is all a handler may portably do. The main loop tests it before each
// poll.
void OnSignal(int)
{
    g_stop = 1;
}

using Clock = std::chrono::steady_clock;
// Also bounds the delay in stopping: a signal that lands between the test of g_stop and the poll
// is noticed when the poll times out.
constexpr int kPollMs = 50;
constexpr int kBitsPerChar = 11; // start, 8 data, 2 stop
// Characters beyond this are dropped until the carriage return, and the line is then handled with
// its first 4096.
constexpr std::size_t kMaxLine = 4096;

struct Options
{
    std::string link;
    std::string log;
    std::string timing; // each line's time after the line before and after the last reply
    long baud = 0;      // 0: any rate
    bool silent = false;
    // Characters of a reply to send, without its carriage return. -1 switches this off, because 0
    // has a meaning of its own: nothing is sent.
    long cut = -1;
    bool lf = false;
    bool lineSpeed = false;
    long flood = -1;       // answer every query with this many bytes of every value but 13
    long silentAfter = -1; // stop answering after this many lines
    std::optional<std::string> points;  // fixed reply to every point query
    std::optional<std::string> numbers; // fixed reply to every number query
    bool onlyCr = false;                // every reply is a bare carriage return
    long trickleMs = -1;                // after a query: one byte every N ms, never a CR
    long trickleAfter = 0;              // the lines before the trickle are answered as usual
    std::map<std::string, std::string> replies; // fixed reply to one query, by its lower case
    long pointShift = 0; // a point reply names the address this far from the one asked
};

void Usage()
{
    std::fprintf(
        stderr,
        "usage: tg5740-sim [--version] [--link PATH] [--log FILE] [--timing FILE] [--baud N]\n"
        "                  [--silent] [--cut N]\n"
        "                  [--id TEXT] [--status TEXT] [--lf] [--line-speed] [--flood N]\n"
        "                  [--silent-after N] [--points TEXT] [--numbers TEXT]\n"
        "                  [--only-cr] [--trickle MS] [--trickle-after N]\n"
        "                  [--reply QUERY=TEXT]... [--point-shift N]\n");
}

// The speed constants of termios need not equal the rates they name, hence the table. A speed not
// listed gives 0, which the Pacer takes as no limit and which matches no rate demanded with
// --baud.
long SpeedToBaud(speed_t s)
{
    switch (s) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    default:
        return 0;
    }
}

// The initial values stand when the terminal cannot be asked. Their single stop bit then fails the
// check for two in main, so such a line counts as garbled.
struct LineSettings
{
    long baud = 0;
    char parity = 'N';
    int bits = 8;
    int stop = 1;
    std::string text() const
    {
        return std::to_string(baud) + ',' + parity + ',' + std::to_string(bits) + ',' +
               std::to_string(stop);
    }
};

// The settings the program set on its side: a pty pair shares one termios.
LineSettings ReadSettings(int fd)
{
    LineSettings s;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return s;
    }
    s.baud = SpeedToBaud(cfgetospeed(&tio));
    // The odd flag means something only while parity is enabled, so PARENB is tested first.
    s.parity = (tio.c_cflag & PARENB) == 0 ? 'N' : ((tio.c_cflag & PARODD) != 0 ? 'O' : 'E');
    // The character size is a field of several bits, so it is masked out and compared as a whole.
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        s.bits = 5;
        break;
    case CS6:
        s.bits = 6;
        break;
    case CS7:
        s.bits = 7;
        break;
    default:
        s.bits = 8;
        break;
    }
    s.stop = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
    return s;
}

std::string Stamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The remainder within the second: 1234567 ms since the epoch leaves 567.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buffer;
}

// Keeps a log entry on one line whatever was received: a tab becomes "\x09". The loop variable is
// unsigned so that a byte such as 0x8f prints as two digits, not as a sign-extended negative
// number.
std::string Printable(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Emulates the time each character takes on the line at the set rate. The schedule is
// kept, not restarted, when a wait oversleeps, so the rate holds on average; after a pause
// in the traffic longer than kMaxLag the line starts afresh. Characters still waiting mean
// there was no pause: a late reader catches up instead of losing the time.
class Pacer
{
public:
    // About half a character at 19200 baud, where one takes 573 microseconds.
    static constexpr auto kMaxLag = std::chrono::microseconds(300);

    static std::chrono::nanoseconds perChar(long baud)
    {
        // Eleven bits at 19200 baud take 572916 ns. The rate must not be 0, and both callers
        // return before this for a rate of 0 or less.
        return std::chrono::nanoseconds(1'000'000'000LL * kBitsPerChar / baud);
    }

    // How many characters the line has delivered by now, at least one.
    std::size_t due(long baud, std::size_t most) const
    {
        if (baud <= 0) {
            return most;
        }
        const auto now = Clock::now();
        // With a backlog all the time since m_free counts; otherwise at most kMaxLag does. If
        // m_free is 3 ms ago at 19200 baud, a backlog gives 3000000 / 572916 = 5 characters, and
        // without one the result is 0, raised to 1.
        const auto from = m_backlog ? m_free : std::max(m_free, now - kMaxLag);
        const auto ready = (now - from) / perChar(baud);
        // At least one, because the caller has already been told that data is waiting. A read of
        // no characters would leave it there and make the loop spin.
        return std::clamp<std::size_t>(static_cast<std::size_t>(ready), 1, most);
    }

    // Waits until `chars` more characters have crossed the line.
    void wait(std::size_t chars, long baud)
    {
        if (baud <= 0) {
            return;
        }
        const auto now = Clock::now();
        // After a real pause the schedule moves up to just behind the present, so the idle time is
        // not saved up and spent as a burst.
        if (!m_backlog && m_free < now - kMaxLag) {
            m_free = now - kMaxLag;
        }
        // Counts on from the schedule and not from the present, so the time one wait oversleeps is
        // taken off the next.
        m_free += perChar(baud) * static_cast<long>(chars);
        if (m_free > now) {
            std::this_thread::sleep_until(m_free);
        }
    }

    // Whether characters were left waiting after the last read.
    void setBacklog(bool backlog) { m_backlog = backlog; }

private:
    Clock::time_point m_free = Clock::now();
    bool m_backlog = false;
};

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// True for "ARP4:17=?" and false for "arp4:17=5", which writes a point and gets no reply.
bool IsPointQuery(const std::string& line)
{
    const std::string l = Lower(line);
    return (l.rfind("arp4:", 0) == 0 || l.rfind("arp16:", 0) == 0) && l.size() > 2 &&
           l.compare(l.size() - 2, 2, "=?") == 0;
}

// The queries for identity, version and status are left out, so --numbers does not touch their
// replies.
bool IsNumberQuery(const std::string& line)
{
    static const char* const queries[] = {"stt?", "stp?", "swt?", "amt?", "fk0?", "fk1?",
                                          "ph0?", "ph1?", "amp?", "ofs?", "frq?"};
    const std::string l = Lower(line);
    return std::any_of(std::begin(queries), std::end(queries),
                       [&](const char* q) { return l == q; });
}

// "arp4:17=5" asked as "arp4:17=?" becomes "arp4:18=5" for a shift of 1.
std::string ShiftedPointReply(const std::string& query, const std::string& reply, long shift)
{
    const std::size_t colon = query.find(':');
    const std::size_t eq = reply.find('=');
    // A fixed text from --points may have no '=' and then goes out unchanged.
    if (colon == std::string::npos || eq == std::string::npos) {
        return reply;
    }
    // The conversion stops at the '=' after the digits, so the query needs no cutting.
    const long address = std::strtol(query.c_str() + colon + 1, nullptr, 10);
    return query.substr(0, colon + 1) + std::to_string(address + shift) + reply.substr(eq);
}

// Repeats because write() may accept only part of the data. At line speed each character is a
// write of its own after its wait, so the reader sees them arrive spaced out. An interrupted or
// momentarily full write is tried again, and other errors give false.
bool WriteAll(int fd, const std::string& data, const Options& options, long baud, Pacer& pacer)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t chunk = options.lineSpeed ? 1 : data.size() - done;
        if (options.lineSpeed) {
            pacer.wait(chunk, baud);
        }
        const ssize_t n = ::write(fd, data.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    VirtualInstrument instrument;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read it as
        // an option. A missing one ends the program with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--link") {
            options.link = value();
        } else if (a == "--log") {
            options.log = value();
        } else if (a == "--timing") {
            options.timing = value();
        } else if (a == "--baud") {
            options.baud = std::strtol(value().c_str(), nullptr, 10);
        } else if (a == "--silent") {
            options.silent = true;
        } else if (a == "--cut") {
            options.cut = std::strtol(value().c_str(), nullptr, 10);
        } else if (a == "--id") {
            instrument.identity = value();
        } else if (a == "--status") {
            instrument.statusOverride = value();
        } else if (a == "--lf") {
            options.lf = true;
        } else if (a == "--silent-after") {
            options.silentAfter = std::strtol(value().c_str(), nullptr, 10);
        } else if (a == "--flood") {
            options.flood = std::strtol(value().c_str(), nullptr, 10);
        } else if (a == "--points") {
            options.points = value();
        } else if (a == "--numbers") {
            options.numbers = value();
        } else if (a == "--reply") {
            const std::string text = value();
            const std::size_t eq = text.find('=');
            if (eq == std::string::npos) {
                Usage();
                return 2;
            }
            // The key is in lower case because the received line is looked up that way. The first
            // '=' divides the text, so the reply may contain more of them. Naming a query again
            // replaces its earlier reply.
            options.replies[Lower(text.substr(0, eq))] = text.substr(eq + 1);
        } else if (a == "--point-shift") {
            options.pointShift = std::strtol(value().c_str(), nullptr, 10);
        } else if (a == "--only-cr") {
            options.onlyCr = true;
        } else if (a == "--trickle") {
            options.trickleMs = std::strtol(value().c_str(), nullptr, 10);
        } else if (a == "--trickle-after") {
            options.trickleAfter = std::strtol(value().c_str(), nullptr, 10);
        } else if (a == "--line-speed") {
            options.lineSpeed = true;
        } else if (a == "--version") {
            std::printf("tg5740-sim %s\n", TG5740_VERSION);
            return 0;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            Usage();
            return 2;
        }
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The device side can be opened only after grantpt() and unlockpt(), in this order.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("tg5740-sim: pseudo-terminal");
        return 1;
    }
    const char* slaveName = ptsname(master);
    // Keep our own hold on the device side, so the line survives the program closing its
    // port, and start it raw so that nothing is echoed back.
    const int hold = ::open(slaveName, O_RDWR | O_NOCTTY);
    if (hold < 0) {
        std::perror("tg5740-sim: open device");
        return 1;
    }
    termios raw{};
    tcgetattr(hold, &raw);
    cfmakeraw(&raw);
    cfsetispeed(&raw, B19200);
    cfsetospeed(&raw, B19200);
    // cfmakeraw() has set eight bits without parity. The second stop bit completes the format the
    // main loop insists on, so a program that changes nothing is understood at 19200 baud.
    raw.c_cflag |= CSTOPB;
    tcsetattr(hold, TCSANOW, &raw);

    // symlink() fails if the name exists, so a link from an earlier run is removed first.
    if (!options.link.empty()) {
        ::unlink(options.link.c_str());
        if (::symlink(slaveName, options.link.c_str()) != 0) {
            std::perror("tg5740-sim: --link");
            return 1;
        }
    }
    FILE* log = nullptr;
    if (!options.log.empty()) {
        log = std::fopen(options.log.c_str(), "a");
        if (log == nullptr) {
            std::perror("tg5740-sim: --log");
            return 1;
        }
    }

    FILE* timing = nullptr;
    if (!options.timing.empty()) {
        timing = std::fopen(options.timing.c_str(), "a");
        if (timing == nullptr) {
            std::perror("tg5740-sim: --timing");
            return 1;
        }
    }

    struct sigaction sa
    {
    };
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Printed after the device, link and log files are ready, so a caller can use the name as the
    // sign to start. The flush is needed because stdout into a pipe is buffered.
    std::printf("%s\n", slaveName);
    std::fflush(stdout);

    Pacer rxPacer;
    Pacer txPacer;
    std::string line;
    long received_lines = 0;
    char buffer[256];
    // A trickling reply: the bytes it repeats and when the next one is due.
    std::string trickle;
    std::size_t trickled = 0;
    Clock::time_point nextTrickle{};
    // When the last line was complete and the last reply had gone out, for --timing.
    std::optional<Clock::time_point> lastLine;
    std::optional<Clock::time_point> lastReply;
    while (g_stop == 0) {
        int timeoutMs = kPollMs;
        if (!trickle.empty()) {
            const auto now = Clock::now();
            // Sends at most one byte per pass and starts again at the front when the text is used
            // up, so input is still read in between.
            if (now >= nextTrickle) {
                // A byte the program does not take is lost, as on a line.
                const ssize_t written = ::write(master, &trickle[trickled++ % trickle.size()], 1);
                static_cast<void>(written);
                // Added to the planned time and not to the present, so a late pass is made up for
                // by the next ones.
                nextTrickle += std::chrono::milliseconds(options.trickleMs);
            }
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextTrickle - Clock::now());
            // Shortens the poll so that it ends when the next byte is due: 20 ms away gives 20,
            // and 200 ms away is held to kPollMs.
            timeoutMs = static_cast<int>(std::clamp<long long>(wait.count(), 0, kPollMs));
        }
        pollfd pfd{master, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, timeoutMs);
        // A timeout and a poll interrupted by a signal both lead back to the test of g_stop.
        if (ready <= 0 || (pfd.revents & POLLIN) == 0) {
            continue;
        }
        // Asked anew for each read, because the program may change its port settings at any time.
        const LineSettings settings = ReadSettings(master);
        // At line speed characters are taken only as fast as the line carries them.
        const std::size_t want =
            options.lineSpeed ? rxPacer.due(settings.baud, sizeof buffer) : sizeof buffer;
        const ssize_t n = ::read(master, buffer, want);
        if (n <= 0) {
            continue;
        }
        if (options.lineSpeed) {
            rxPacer.wait(static_cast<std::size_t>(n), settings.baud);
            int waiting = 0;
            // Looked up after the wait, since characters may have come in meanwhile. If some are
            // left, the traffic did not pause and the Pacer lets the reader catch up.
            rxPacer.setBacklog(::ioctl(master, FIONREAD, &waiting) == 0 && waiting > 0);
        }
        for (ssize_t k = 0; k < n; ++k) {
            const char c = buffer[k];
            // Lines may end in CR or CR LF. A line feed alone ends nothing and is not stored.
            if (c == '\n') {
                continue;
            }
            if (c != '\r') {
                if (line.size() < kMaxLine) {
                    line += c;
                }
                continue;
            }
            const std::string received = line;
            // Cleared before any handling, so that each way out below starts the next line empty.
            line.clear();
            if (timing != nullptr) {
                const auto now = Clock::now();
                const auto micros = [now](const std::optional<Clock::time_point>& since) {
                    return since ? std::to_string(
                                       std::chrono::duration_cast<std::chrono::microseconds>(now -
                                                                                             *since)
                                           .count())
                                 : std::string("-");
                };
                // Writes microseconds since the line before and since the last reply, then the
                // line itself. A dash stands where there has been none yet.
                std::fprintf(timing, "%s %s %s\n", micros(lastLine).c_str(),
                             micros(lastReply).c_str(), Printable(received).c_str());
                std::fflush(timing);
                lastLine = now;
            }
            // --baud limits only the rate. Eight bits, no parity and two stop bits are demanded in
            // either case.
            const bool lineOk = (options.baud == 0 || settings.baud == options.baud) &&
                                settings.parity == 'N' && settings.bits == 8 && settings.stop == 2;
            bool known = true;
            std::optional<std::string> reply;
            if (received.empty()) {
                known = false;
            } else if (lineOk) {
                reply = instrument.handle(received, known);
                // The replacements from here on run in a fixed order, and a later one overrides an
                // earlier one. Each asks for an existing reply first, so a setting stays
                // unanswered whatever the options say.
                if (reply && options.points && IsPointQuery(received)) {
                    reply = *options.points;
                }
                if (reply && options.numbers && IsNumberQuery(received)) {
                    reply = *options.numbers;
                }
                if (reply && options.pointShift != 0 && IsPointQuery(received)) {
                    reply = ShiftedPointReply(received, *reply, options.pointShift);
                }
                if (const auto fixed = options.replies.find(Lower(received));
                    reply && fixed != options.replies.end()) {
                    reply = fixed->second;
                }
                if (reply && options.onlyCr) {
                    reply->clear();
                }
                if (reply && options.flood >= 0) {
                    reply->clear();
                    for (long b = 0; b < options.flood; ++b) {
                        // Steps over 13, which would end the reply early: b % 255 runs from 0 to
                        // 254, where 12 stays 12, 13 becomes 14 and 254 becomes 255.
                        const char byte = static_cast<char>(b % 255 + (b % 255 >= 13 ? 1 : 0));
                        reply->push_back(byte);
                    }
                }
            } else if (!received.empty() && received.back() == '?') {
                // A garbled query still draws an answer, but the instrument never sees the line,
                // so its state is unchanged. A garbled setting gets silence.
                reply = std::string("\x8f\xe3~\xb1\xc7", 5); // what a wrong rate sounds like
            }
            if (log != nullptr) {
                std::fprintf(log, "%s [%s] %s%s\n", Stamp().c_str(), settings.text().c_str(),
                             Printable(received).c_str(),
                             !lineOk ? "  (garbled)" : (known ? "" : "  (ignored)"));
                std::fflush(log);
            }
            // Counts empty and garbled lines too. With --silent-after 3 the third line is still
            // answered and the fourth is not.
            ++received_lines;
            const bool mute = options.silent ||
                              (options.silentAfter >= 0 && received_lines > options.silentAfter);
            // The instrument has already acted on the line and the log has it, so muting holds
            // back only the reply.
            if (!reply || mute) {
                continue;
            }
            if (options.trickleMs >= 0 && received_lines > options.trickleAfter) {
                // The reply never ends: its bytes come one at a time, over and over.
                if (trickle.empty()) {
                    // An empty trickle means that none is running, and its size is also a divisor,
                    // so an empty reply is replaced by a dot. Once started, the trickle keeps its
                    // text, and later queries do not change it.
                    trickle = reply->empty() ? std::string(".") : *reply;
                    nextTrickle = Clock::now();
                }
                continue;
            }
            std::string out = *reply;
            // The added 1 stands for the carriage return. For the nine characters of "1000.0000" a
            // cut of 9 sends them all without the return, and a cut of 10 sends the reply whole.
            if (options.cut >= 0 && static_cast<std::size_t>(options.cut) < out.size() + 1) {
                out = out.substr(0, static_cast<std::size_t>(options.cut));
            } else {
                out += '\r';
                if (options.lf) {
                    out += '\n';
                }
            }
            WriteAll(master, out, options, settings.baud, txPacer);
            // Taken when the last byte has been written, so the pacing of a reply at line speed
            // does not count as the program's delay.
            lastReply = Clock::now();
        }
    }

    if (log != nullptr) {
        std::fclose(log);
    }
    if (timing != nullptr) {
        std::fclose(timing);
    }
    // The device disappears with this program, and the link would be left pointing at nothing.
    if (!options.link.empty()) {
        ::unlink(options.link.c_str());
    }
    ::close(hold);
    ::close(master);
    return 0;
}
