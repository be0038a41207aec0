// libFuzzer's entry into the same targets as velm-fuzz (built with -DVELM_LIBFUZZER=ON and clang).

#include "fuzz_targets.h"

#include <QCoreApplication>


extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::anyTarget(data, size);
    return 0;
}
