#pragma once

namespace velm {

// "velm-cli export zf|zfb|pt|azg --shooter "NAME,VORNAME" --csv FILE [--courses] [--days [--target G]]":
// a shooter's results as the evaluation window exports them, from a script. --courses adds the
// force courses as further columns; --days writes the training days of the "Verlauf" tab
// instead of the rows. FILE "-" writes to the standard output.
namespace cli {

// Exit status: 0 written, 1 wrong call, no such results or a file that cannot be written.
int RunExport(int argc, char *argv[]);

} // namespace cli

} // namespace velm
