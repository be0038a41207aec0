/*
 * Holds the program's single set of windows in a function-local static and fills it once the main
 * window exists. CreateSecondaryForms takes forms().main as the owner of every window it makes, so
 * main must be set before it is called. It wires together the windows that depend on each other:
 * the shooter overview gets the new-record and edit-record dialogs, the configuration window gets
 * the SKL window, and the trigger-weight window gets the TAGA window. Each of these partners is
 * created before the window that uses it.
 */
#include "app/forms.h"

#include "app/about_form.h"
#include "app/main_form.h"
#include "calibration/akku_form.h"
#include "calibration/config_form.h"
#include "calibration/skl_form.h"
#include "data/ui/aw_form.h"
#include "data/ui/bl_form.h"
#include "data/ui/pers_form.h"
#include "data/ui/pers_record_form.h"
#include "data/ui/perssel_form.h"
#include "device/controller_link.h"
#include "exercises/ag_form.h"
#include "exercises/aga_form.h"
#include "exercises/agsetup_form.h"
#include "exercises/pt_form.h"
#include "exercises/ptsetup_form.h"
#include "exercises/zf_form.h"
#include "exercises/zfsetup_form.h"

namespace velm {

Forms &forms()
{
    // Built on the first call and kept until the program exits, so every caller shares one set of
    // window pointers.
    static Forms instance;
    return instance;
}

void CreateSecondaryForms(device::ControllerLink &link)
{
    Forms &f = forms();
    QWidget *owner = f.main;
    // In creation order: TPers_Form, TPersEdit_Form, TConfig_Form, TPersNeu_Form,
    // TInfo_Form (made on first use), TAbout_Form, TPT_Form, TAkku_Form, TPersSel_Form,
    // TZFSetup_Form, TAGA_Form, TAG_Form, TSKL_Form, TAGSetup_Form, TZF_Form, TAW_Form,
    // TPTSetup_Form, TBL_Form, then the three reports.

    auto *pers = new TPers_Form(owner);
    f.pers = pers;
    f.persEdit = new TPersEdit_Form(owner);
    auto *config = new TConfig_Form(link, owner);
    f.config = config;
    f.persNeu = new TPersNeu_Form(owner);
    pers->setRecordDialogs(f.persNeu, f.persEdit);
    f.about = new TAbout_Form(owner);
    f.pt = new TPT_Form(&link, owner);
    f.akku = new TAkku_Form(owner);
    f.persSel = new TPersSel_Form(owner);
    f.zfSetup = new TZFSetup_Form(owner);
    auto *aga = new TAGA_Form(owner);
    f.aga = aga;
    f.ag = new TAG_Form(&link, *aga, owner);
    auto *skl = new TSKL_Form(owner);
    f.skl = skl;
    config->SKL_Form = skl;
    f.agSetup = new TAGSetup_Form(owner);
    f.zf = new TZF_Form(&link, owner);
    f.aw = new TAW_Form(owner);
    f.ptSetup = new TPTSetup_Form(owner);
    f.bl = new TBL_Form(owner);
}

} // namespace velm
