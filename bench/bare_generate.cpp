// SPDX-License-Identifier: MIT
// The bare anchor of "tg5740ctl memory generate 16k --formula 2047*sin(2*pi*x)": a C loop
// computing the same values (rounded half to even, as the program rounds) and writing the
// same CSV to the file given.
#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_generate FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    constexpr int kAddresses = 16384;
    constexpr double kPi = 3.14159265358979323846;
    std::fputs("address,value\n", out);
    for (int n = 0; n < kAddresses; ++n) {
        const double x = static_cast<double>(n) / kAddresses;
        // nearbyint rounds half to even in the default rounding mode.
        std::fprintf(out, "%d,%d\n", n,
                     static_cast<int>(std::nearbyint(2047.0 * std::sin(2 * kPi * x))));
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
