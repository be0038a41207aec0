#pragma once

class QDialog;
namespace velm {

class TMain_Form;

namespace velm_d {
class TData;
}
namespace device {
class ControllerLink;
}

// Every window of the program, created once at start in a fixed order and kept until the
// program ends. Windows not built yet stay null; the launch code skips them.
struct Forms {
    velm_d::TData *data = nullptr;
    TMain_Form *main = nullptr;
    QDialog *pers = nullptr;     // TPers_Form
    QDialog *persEdit = nullptr; // TPersEdit_Form
    QDialog *config = nullptr;   // TConfig_Form
    QDialog *persNeu = nullptr;  // TPersNeu_Form
    QDialog *about = nullptr;    // TAbout_Form
    QDialog *pt = nullptr;       // TPT_Form
    QDialog *akku = nullptr;     // TAkku_Form
    QDialog *persSel = nullptr;  // TPersSel_Form
    QDialog *zfSetup = nullptr;  // TZFSetup_Form
    QDialog *aga = nullptr;      // TAGA_Form
    QDialog *ag = nullptr;       // TAG_Form
    QDialog *skl = nullptr;      // TSKL_Form
    QDialog *agSetup = nullptr;  // TAGSetup_Form
    QDialog *zf = nullptr;       // TZF_Form
    QDialog *aw = nullptr;       // TAW_Form
    QDialog *ptSetup = nullptr;  // TPTSetup_Form
    QDialog *bl = nullptr;       // TBL_Form
};

Forms &forms();

// Creates the windows after the main window, in the program's creation order; those that
// talk to the controller get the program's link.
void CreateSecondaryForms(device::ControllerLink &link);

} // namespace velm
