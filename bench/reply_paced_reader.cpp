// SPDX-License-Identifier: MIT
// The bare anchor of a memory read: on the device given, at the rate given, 8N2, it asks
// "arpM:N=?" for every address and sends the next question as soon as the reply's carriage
// return is in (plain C library calls, no Qt). Prints the seconds it took; status 1 when a reply
// did not come.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

enum
{
    kReplyWaitMs = 6000
};

static speed_t SpeedOf(long baud)
{
    switch (baud) {
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 38400:
        return B38400;
    case 115200:
        return B115200;
    default:
        return B19200;
    }
}

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Reads up to the carriage return; 0 when it did not come in time.
static int AwaitReply(int fd)
{
    char c = 0;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, kReplyWaitMs) <= 0) {
            return 0;
        }
        if (read(fd, &c, 1) == 1 && c == '\r') {
            return 1;
        }
    }
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: reply_paced_reader DEVICE BAUD 4k|16k\n");
        return 2;
    }
    const long baud = strtol(argv[2], NULL, 10);
    const int big = strcmp(argv[3], "16k") == 0;
    const int last = big ? 16383 : 4095;
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        perror(argv[1]);
        return 2;
    }
    struct termios tio;
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, SpeedOf(baud));
    cfsetospeed(&tio, SpeedOf(baud));
    tio.c_cflag |= CSTOPB | CLOCAL | CREAD;
    // As QSerialPort leaves the line for the program: reads return what is there, parity
    // faults ignored. The two readers see the same terminal settings.
    tio.c_iflag |= IGNPAR;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
    tcflush(fd, TCIOFLUSH);
    const double start = Now();
    char query[32];
    for (int a = 0; a <= last; ++a) {
        const int n = snprintf(query, sizeof query, "arp%s:%d=?\r", big ? "16" : "4", a);
        if (write(fd, query, (size_t)n) != n || !AwaitReply(fd)) {
            fprintf(stderr, "no reply to point %d\n", a);
            return 1;
        }
    }
    printf("%.6f\n", Now() - start);
    close(fd);
    return 0;
}
