#include "app/program.h"
#include "app/velm_application.h"

int main(int argc, char **argv)
{
    // Before anything else: a logout during start-up closes the program cleanly too.
    VelmApplication::catchTerminationSignals();
    VelmApplication app(argc, argv);
    return RunProgram(app);
}
