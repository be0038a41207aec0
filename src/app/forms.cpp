#include "app/forms.h"

#include "app/main_form.h"

Forms &forms()
{
    static Forms instance;
    return instance;
}

void CreateSecondaryForms()
{
    Forms &f = forms();
    QWidget *owner = f.main;
    Q_UNUSED(owner);
    // In creation order: TPers_Form, TPersEdit_Form, TConfig_Form, TPersNeu_Form,
    // TInfo_Form (made on first use), TAbout_Form, TPT_Form, TAkku_Form, TPersSel_Form,
    // TZFSetup_Form, TAGA_Form, TAG_Form, TSKL_Form, TAGSetup_Form, TZF_Form, TAW_Form,
    // TPTSetup_Form, TBL_Form, then the three reports.
}
