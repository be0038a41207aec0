#pragma once

#include <functional>

class QDialog;

namespace velm {

// The doors of shared/seams.h that open onto windows: real message boxes, the info window for
// notices, and modal dialogs. The program installs them once its QApplication exists; tests
// replace the answers through the seams and the modal runner instead.
namespace globalf {

// Makes the message door show real boxes and notices appear in the info window.
void InstallWindowDoors();

// ---- Modal dialogs -------------------------------------------------------------------
using ModalRunner = std::function<int(QDialog &)>;
// Shows a dialog modally and returns its result (QDialog::Accepted / Rejected).
int ExecModal(QDialog &dialog);
void SetModalRunner(ModalRunner runner);

} // namespace globalf

} // namespace velm
