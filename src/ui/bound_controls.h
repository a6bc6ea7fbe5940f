// The main window's controls that the controller drives, as the skin bound them. Made once when
// the skin has been read and handed to the controller; null where the skin has no such control.
// The windows own the controls: the record is valid while they exist.
#pragma once
#include <string>

#include "core/controls.h"

namespace orlo::ui {

struct TBoundControls {
    IComponentContainer* MainForm = nullptr;
    ILabelControl* FTuInfLable = nullptr;
    IProgressControl* FTuCurProgressBar = nullptr;
    IProgressControl* FTuAllProgressBar = nullptr;
    ITreeControl* TreeView = nullptr;
    IBrowserControl* WebBrowser = nullptr;
    IEditControl* EditID = nullptr;
    IEditControl* EditPW = nullptr;
    IListControl* ServerCombobox = nullptr;
    IListControl* ResolutionCombobox = nullptr;
    ILabelControl* PhoneBtn = nullptr;
    std::string PhoneBtnHint;  // its caption as the skin gave it
    ICheckControl* LoginExchange = nullptr;
    std::string sHomePage, sPayPage, sContactPage;
};

}  // namespace orlo::ui
