#pragma once

namespace velm {

// "velm-cli report zf|zfb|pt|azg --shooter "NAME,VORNAME" --pdf FILE": a shooter's
// measurement protocol from the tables, as a PDF, without the program's windows.
namespace cli {

// True for a call whose first argument is "report".
bool IsReportCall(int argc, char *argv[]);
// Runs the call with an application of its own (drawing text needs one with fonts).
// Exit status: 0 written, 1 wrong call, no such results or a file that cannot be written.
int RunReport(int argc, char *argv[]);

} // namespace cli

} // namespace velm
