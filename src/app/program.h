#pragma once

#include <QString>
#include <functional>

namespace velm {

class VelmApplication;

// The program from the splash window to the end of its event loop: data module, main window,
// the other windows, the loop, the close. main() runs it; a test station runs it with hooks.
struct ProgramHooks {
    // Each start-up status text as the splash window shows it.
    std::function<void(const QString &text)> startupStatus;
    // The application's names are set and no table is open yet (the demo fills its tables here).
    std::function<void()> beforeData;
    // The main window is up and the event loop is about to run.
    std::function<void()> running;
};

int RunProgram(VelmApplication &app, const ProgramHooks &hooks = {});

} // namespace velm
