// TFrmSmallAccount, the sub-account chooser ("可用账号选择"): a list of the sub-accounts a login
// answer offers and the button that signs the selected one in. Made for each answer that lists
// some, shown modally over the main window, freed when it closes.
#pragma once
#include <memory>
#include <vector>

#include "account/sub_accounts.h"
#include "platform/widgets.h"

namespace orlo::ui {

class TFrmSmallAccount {
  public:
    explicit TFrmSmallAccount(SubAccountChooserHandlers handlers);

    platform::Form& form() const { return *form_; }

    // The entries into the list, the first selected and reported as the selection.
    void SelectSmaillAccount(const std::vector<TSmallInfo>& list);
    // Centred over `owner`, modal; true when a confirmation closed it, false for the close box.
    bool Execute(const platform::Bounds& owner);

    // The user's acts, as the controls raise them.
    void ListBox1Click();
    void Confirm();

    std::unique_ptr<platform::PageControlWidget> PageControl1;
    std::unique_ptr<platform::ListBoxWidget> ListBox1;
    std::unique_ptr<platform::PushButtonWidget> Button1;
    // The page for adding a sub-account, which nothing shows.
    std::unique_ptr<platform::LabelWidget> Label1;
    std::unique_ptr<platform::EditWidget> Edit1;
    std::unique_ptr<platform::PushButtonWidget> Button2;

  private:
    SubAccountChooserHandlers handlers_;
    std::vector<TSmallInfo> entries_;  // the record each row carries, by row
    std::unique_ptr<platform::Form> form_;
};

// Opens a new chooser over `main_form` for each call and frees it once closed.
SubAccountChooser SubAccountChooserFor(platform::Form& main_form);

}  // namespace orlo::ui
