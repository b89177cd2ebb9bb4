// SPDX-License-Identifier: MIT
// tg5740ctl-full: tg5740ctl with the subcommands on Qt Network, HttpServer and WebSockets
// (serve) and on libsndfile and libsamplerate (memory import, memory export). tg5740ctl runs
// it for those; it runs the others as well.
#include "cli/ctl_main.h"
#include "cli/ctl_serve.h"
#include "cli/ctl_wavefile.h"

int main(int argc, char** argv)
{
    static constexpr FullCommands kFull{ServeHelp, RunServe, RunMemoryImport, RunMemoryExport};
    return CtlMain(argc, argv, &kFull);
}
