// SPDX-License-Identifier: MIT
// tg5740ctl: the generator from scripts. It links neither the network libraries nor the
// sound-file ones, so that each run starts as fast as a bare Qt Core program; `serve`,
// `memory import` and `memory export` are handed to tg5740ctl-full.
#include "cli/ctl_main.h"

int main(int argc, char** argv)
{
    return CtlMain(argc, argv, nullptr);
}
