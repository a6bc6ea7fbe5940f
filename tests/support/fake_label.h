// A label or caption button in memory (the phone-code button, the information label), and a
// progress bar.
#pragma once
#include <string>
#include <vector>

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
    void SetFontColor(TColor c) override { color = c; }
    TColor FontColor() const override { return color; }
    bool enabled = true;
    std::string caption;
    TColor color;
};

// A progress bar in memory; it keeps the order of the calls that set it.
class FakeProgress : public IProgressControl {
  public:
    std::string ClassName() const override { return "TuCurProgressBar"; }
    void SetRange(int minimum, int maximum) override {
        min = minimum;
        max = maximum;
        calls.push_back("range " + std::to_string(minimum) + " " + std::to_string(maximum));
    }
    void SetPosition(int position) override {
        pos = position;
        calls.push_back("position " + std::to_string(position));
    }
    int Position() const override { return pos; }
    int Minimum() const override { return min; }
    int Maximum() const override { return max; }
    int min = 0, max = 0, pos = 0;
    std::vector<std::string> calls;
};

}  // namespace orlo::testing
