#include "app/forms.h"

#include "app/main_form.h"
#include "calibration/config_form.h"
#include "calibration/skl_form.h"

Forms &forms()
{
    static Forms instance;
    return instance;
}

void CreateSecondaryForms()
{
    Forms &f = forms();
    QWidget *owner = f.main;
    // In creation order: TPers_Form, TPersEdit_Form, TConfig_Form, TPersNeu_Form,
    // TInfo_Form (made on first use), TAbout_Form, TPT_Form, TAkku_Form, TPersSel_Form,
    // TZFSetup_Form, TAGA_Form, TAG_Form, TSKL_Form, TAGSetup_Form, TZF_Form, TAW_Form,
    // TPTSetup_Form, TBL_Form, then the three reports.

    // (TPers_Form, TPersEdit_Form)
    auto *config = new TConfig_Form(owner);
    f.config = config;
    // (TPersNeu_Form ... TAG_Form)
    auto *skl = new TSKL_Form(owner);
    f.skl = skl;
    config->SKL_Form = skl;
    // (TAGSetup_Form ... TBL_Form)
}
