// SPDX-License-Identifier: MIT
// The bare anchor of "tg5740ctl identify": the same exchange on plain system calls, with the
// same 5 ms pause after each line: ID? twice, VER?, ID?, then RM0. Usage: DEVICE.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {
// Sets the serial device to raw 19200 baud, then runs the queries through Ask, which sends by way
// of SendLine and collects the reply up to its carriage return; a failed step in the exchange ends
// the run with code 1.
constexpr int kReplyWaitMs = 6000;
constexpr long kPauseNs = 5'000'000;

void Pause()
{
    timespec t{0, kPauseNs};
    nanosleep(&t, nullptr);
}

bool SendLine(int fd, const char* line)
{
    // Input received but not yet read is dropped, so leftover bytes cannot pass for the start of
    // the next reply.
    tcflush(fd, TCIFLUSH);
    const std::string text = std::string(line) + '\r';
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return false;
    }
    Pause();
    return true;
}

bool Ask(int fd, const char* query, std::string& reply)
{
    if (!SendLine(fd, query)) {
        return false;
    }
    reply.clear();
    char c = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The wait limit holds for each byte, not for the whole reply. A timeout, an error and an
        // end of file all give false, with the part received left in reply.
        if (poll(&p, 1, kReplyWaitMs) <= 0 || read(fd, &c, 1) != 1) {
            return false;
        }
        if (c == '\r') {
            return true;
        }
        reply += c;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_identify DEVICE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 2;
    }
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B19200);
    cfsetospeed(&tio, B19200);
    // Two stop bits, modem control lines ignored, receiver on.
    tio.c_cflag |= CSTOPB | CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &tio);
    std::string unit;
    std::string version;
    std::string id;
    // Ask clears its string first, so the second reply replaces the first in unit. The chain stops
    // at the first failure, so RM0 goes out only after all four replies.
    if (!Ask(fd, "ID?", unit) || !Ask(fd, "ID?", unit) || !Ask(fd, "VER?", version) ||
        !Ask(fd, "ID?", id) || !SendLine(fd, "RM0")) {
        std::fprintf(stderr, "no reply\n");
        return 1;
    }
    std::printf("unit: %s\nversion: %s\ndevice: %s\nbaud: 19200\n", id.c_str(), version.c_str(),
                argv[1]);
    close(fd);
    return 0;
}
