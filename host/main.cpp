// tessorin-effect-host: runs a build of the effect library for tessorin and tessorin-cli in
// a process of its own. The programs start it; by hand it only answers --help and --version.
#include <cstdio>
#include <cstring>

#include "serve.h"

namespace {

const char kHelp[] =
    "Usage: tessorin-effect-host --serve NAME\n"
    "\n"
    "Runs a build of the pencil-drawing effect library for tessorin and tessorin-cli in a\n"
    "process of its own, so that a build that crashes or hangs cannot take the program with\n"
    "it. The programs start it themselves, with a socket and a private copy of the library\n"
    "file NAME already open; it is not meant to be started by hand.\n"
    "\n"
    "Options:\n"
    "  --serve NAME   load the library copy the program passed and run the effect for it\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0)) {
        std::fputs("tessorin-effect-host " TESSORIN_VERSION "\n", stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) return Serve(argv[2]);
    std::fputs(
        "tessorin-effect-host: this program is started by tessorin and tessorin-cli.\n"
        "Try 'tessorin-effect-host --help' for more information.\n",
        stderr);
    return 2;
}
