// A label or caption button in memory (the phone-code button in the account tests).
#pragma once
#include <string>

#include "core/controls.h"

namespace orlo::testing {

class FakeLabel : public ILabelControl {
  public:
    explicit FakeLabel(std::string c = {}) : caption(std::move(c)) {}
    std::string ClassName() const override { return "TuPhoneBtn"; }
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool e) override { enabled = e; }
    void SetCaption(const std::string& c) override { caption = c; }
    std::string Caption() const override { return caption; }
    void SetFontColor(TColor) override {}
    TColor FontColor() const override { return {}; }
    bool enabled = true;
    std::string caption;
};

}  // namespace orlo::testing
