// Skinned forms and their widgets, through the portable interfaces: the same tests run against
// real Win32 windows (under Wine) and against the headless widgets. What only a real window can
// show (z-order, window properties for the probe, pixels, the dialog manager) is Win32-only.
#include "platform/event_loop.h"
#include "platform/forms.h"
#include "platform/widgets.h"
#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>
#else
#include "platform/headless_widgets.h"
#include "platform/headless_windows.h"
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

namespace orlo::platform {
namespace {

using namespace std::chrono_literals;

// Each form gets a class name no earlier form used, so creating many forms in one run never reuses
// a registered class.
std::string UniqueClassName(const std::string& base) {
    std::random_device rd;
    return base + "_" + std::to_string(rd());
}

// Every form in these tests is 400 by 300 with no border. SeeThroughWidgetsPaintWhatLiesBeneath
// reads the colour set here back as the form's colour.
FormSpec SpecFor(FormRole role, const std::string& base = "TOrloWidgets") {
    FormSpec spec;
    spec.class_name = UniqueClassName(base);
    spec.caption = "Orlo";
    spec.client_width = 400;
    spec.client_height = 300;
    spec.border = FormBorder::None;
    spec.role = role;
    spec.color = Rgb{0x20, 0x30, 0x40};
    return spec;
}

Bytes ImageFile(const std::string& name) {
    // ORLO_TEST_DATA names the test data folder. A file that cannot be opened gives empty Bytes,
    // which some tests assert against before decoding.
    std::ifstream in(std::string(ORLO_TEST_DATA) + "/images/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives whatever DecodePicture returns, a null pointer for bytes it refuses.
std::shared_ptr<const Picture> PictureFile(const std::string& name) { return DecodePicture(ImageFile(name)); }

// The user's actions: real input messages on Win32, the headless backend's own otherwise.
// Like a user, they do nothing to a hidden or disabled widget.
#ifdef _WIN32
HWND Hwnd(const Widget& widget) { return reinterpret_cast<HWND>(widget.Handle()); }
// Handle() carries the window handle as an integer; these casts turn it back.
HWND Hwnd(const Form& form) { return reinterpret_cast<HWND>(form.Handle()); }

// IsWindowVisible is also false when a parent is hidden, so a widget on a hidden form is
// unreachable too.
bool Reachable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

// SendMessageW runs the widget's window procedure before returning, so the click has been handled
// when UserClick returns, with no message loop running.
void UserClick(Widget& widget) {
    HWND h = Hwnd(widget);
    if (!Reachable(h)) return;
    RECT r;
    GetClientRect(h, &r);
    // The middle of the client area: for a 60 by 20 button, the point (30, 10).
    LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(h, WM_LBUTTONUP, 0, at);
}

// The edit must have the focus to take keys. A carriage return is sent as a Return key press and
// also as a character, so the edit has to swallow both; a line feed goes as a character only.
void UserType(Widget& edit, const std::string& text) {
    HWND h = Hwnd(edit);
    if (!Reachable(h)) return;
    SetFocus(h);
    for (char c : text) {
        // Each byte becomes its own character message, so the text must be ASCII: bytes of a
        // multibyte character would arrive one by one.
        if (c == '\r') SendMessageW(h, WM_KEYDOWN, VK_RETURN, 0);
        SendMessageW(h, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    }
}

// The user moves the tree's selection one node down (the node shown below the selected one).
void UserSelectBelow(TreeWidget& tree, int /*expected_node*/) {
    // The Down key decides the move on Win32; the node number is what the headless backend selects
    // instead.
    HWND h = Hwnd(tree);
    if (!Reachable(h)) return;
    SetFocus(h);
    SendMessageW(h, WM_KEYDOWN, VK_DOWN, 0);
}

// WM_CLOSE goes to the form whatever its state, unlike the other actions that stop at an
// unreachable widget.
void UserCloses(Form& form) { SendMessageW(Hwnd(form), WM_CLOSE, 0, 0); }

// A press and release at one point with no double-click message in between.
void ClickAt(HWND h, LPARAM at) {
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(h, WM_LBUTTONUP, 0, at);
}

// Rows start at the top of the list: row 2 with 22-pixel rows is clicked at y = 2 * 22 + 11 = 55,
// and x = 5 stays inside any row. This holds while the list is not scrolled.
void UserClickRow(ListBoxWidget& list, int row) {
    HWND h = Hwnd(list);
    if (!Reachable(h)) return;
    const auto height = static_cast<int>(SendMessageW(h, LB_GETITEMHEIGHT, 0, 0));
    ClickAt(h, MAKELPARAM(5, row * height + height / 2));
}

// The second click of a double click, on the row the first one selected.
void UserDoubleClick(ListBoxWidget& list) {
    // The point (5, 5) lies in row 0 for any row height above 5, so the first click selects row 0;
    // that is why the test then expects index 0.
    HWND h = Hwnd(list);
    if (!Reachable(h)) return;
    const LPARAM at = MAKELPARAM(5, 5);
    ClickAt(h, at);
    SendMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageW(h, WM_LBUTTONUP, 0, at);
}

void UserPressesEnter(Widget& widget) {
    HWND h = Hwnd(widget);
    if (!Reachable(h)) return;
    SetFocus(h);
    SendMessageW(h, WM_KEYDOWN, VK_RETURN, 0);
}

void UserSelectsTab(PageControlWidget& pages, int tab) {
    HWND h = Hwnd(pages);
    if (!Reachable(h)) return;
    RECT r = {};
    // TCM_GETITEMRECT returns zero for a tab that does not exist, and then nothing is clicked.
    // Otherwise the middle of the tab's rectangle is clicked.
    if (!SendMessageW(h, TCM_GETITEMRECT, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&r))) return;
    ClickAt(h, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}
#else
// The headless backend takes these actions directly instead of window messages. It also leaves
// hidden or disabled widgets untouched.
void UserClick(Widget& widget) { HeadlessClick(widget); }
void UserType(Widget& edit, const std::string& text) { HeadlessType(edit, text); }
void UserSelectBelow(TreeWidget& tree, int expected_node) { HeadlessUserSelect(tree, expected_node); }
void UserCloses(Form& form) { HeadlessClose(form.Handle()); }
void UserClickRow(ListBoxWidget& list, int row) { HeadlessUserSelect(list, row); }
// Selecting row 0 first matches the Win32 version, whose first click lands in row 0.
void UserDoubleClick(ListBoxWidget& list) {
    HeadlessUserSelect(list, 0);
    HeadlessDoubleClick(list);
}
void UserPressesEnter(Widget& widget) { HeadlessKey(widget, HeadlessKeyCode::Enter); }
void UserSelectsTab(PageControlWidget& pages, int tab) { HeadlessUserSelect(pages, tab); }
#endif

// Each test gets its own shown skinned form. The ASSERT stops a test whose form got no window
// before anything is built on it.
class WidgetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = CreateForm(SpecFor(FormRole::Skinned), {});
        ASSERT_NE(form->Handle(), 0u);
        form->Show();
    }
    std::unique_ptr<Form> form;
};

// has_text marks the kinds whose Text must give back exactly what SetText stored; for the others
// text is not checked.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<Widget>(Form&, WidgetEvents)> create;
    bool has_text;
};

// One entry for every widget factory, so EveryKindKeepsBoundsVisibilityEnablingTextFontAndColour
// covers each kind with the same steps.
const Kind kKinds[] = {
    {"image button", [](Form& f, WidgetEvents e) { return CreateImageButton(f, std::move(e)); }, false},
    {"label", [](Form& f, WidgetEvents e) { return CreateLabel(f, std::move(e)); }, true},
    {"image", [](Form& f, WidgetEvents e) { return CreateImage(f, std::move(e)); }, false},
    {"edit", [](Form& f, WidgetEvents e) { return CreateEdit(f, std::move(e)); }, true},
    {"tree", [](Form& f, WidgetEvents e) { return CreateTree(f, std::move(e)); }, false},
    {"combo", [](Form& f, WidgetEvents e) { return CreateCombo(f, std::move(e)); }, false},
    {"progress", [](Form& f, WidgetEvents e) { return CreateProgress(f, std::move(e)); }, false},
    {"browser", [](Form& f, WidgetEvents e) { return CreateBrowser(f, std::move(e)); }, false},
    {"flat button", [](Form& f, WidgetEvents e) { return CreateFlatButton(f, std::move(e)); }, true},
    {"check box", [](Form& f, WidgetEvents e) { return CreateCheckBox(f, std::move(e)); }, true},
    {"push button", [](Form& f, WidgetEvents e) { return CreatePushButton(f, std::move(e)); }, true},
    {"bevel", [](Form& f, WidgetEvents e) { return CreateBevel(f, std::move(e)); }, false},
    {"list box", [](Form& f, WidgetEvents e) { return CreateListBox(f, std::move(e)); }, false},
    {"page control", [](Form& f, WidgetEvents e) { return CreatePageControl(f, std::move(e)); }, false},
};

TEST_F(WidgetsTest, EveryKindKeepsBoundsVisibilityEnablingTextFontAndColour) {
    // Only compared for equality after SetFont, so any value of the flags will do.
    const FontSpec font{"宋体", -12, Rgb{0xFF, 0xFF, 0x00}, true, false, true, false};
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // Empty events: no handler is set, so nothing the widget raises is observed.
        auto widget = kind.create(*form, {});
        ASSERT_NE(widget, nullptr);
        EXPECT_NE(widget->Handle(), 0u);
        EXPECT_TRUE(widget->Visible());
        EXPECT_TRUE(widget->Enabled());
        EXPECT_EQ(widget->Font(), FontSpec{});  // the form's font, which its FormSpec left at the default

        // Bounds are left, top, width and height, as the page control test's sums show.
        widget->SetBounds({12, 34, 120, 28});
        EXPECT_EQ(widget->GetBounds(), (Bounds{12, 34, 120, 28}));
        widget->SetVisible(false);
        EXPECT_FALSE(widget->Visible());
        widget->SetVisible(true);
        EXPECT_TRUE(widget->Visible());
        widget->SetEnabled(false);
        EXPECT_FALSE(widget->Enabled());
        widget->SetEnabled(true);
        EXPECT_TRUE(widget->Enabled());
        widget->SetFont(font);
        EXPECT_EQ(widget->Font(), font);
        // nullopt means no colour of the widget's own. Setting black must read back as black, not
        // as unset, and nullopt must clear it again.
        EXPECT_EQ(widget->Color(), std::nullopt);
        widget->SetColor(Rgb{0, 0, 0});
        EXPECT_EQ(widget->Color(), (Rgb{0, 0, 0}));
        widget->SetColor(std::nullopt);
        EXPECT_EQ(widget->Color(), std::nullopt);
        // Neither has a getter here; these calls are only required not to fail on any kind.
        widget->SetName("TuStartBtton1");
        widget->SetCursor(Cursor::Hand);
        if (kind.has_text) {
            // The empty text and the ampersand must both come back unchanged; Win32 static text
            // would otherwise read an ampersand as a mnemonic prefix.
            for (const std::string text : {"开始游戏", "", "a & b"}) {
                widget->SetText(text);
                EXPECT_EQ(widget->Text(), text);
            }
        }
    }
}

// There are no expectations: the test passes as long as each call returns after the form is
// destroyed.
TEST(WidgetOutlivingItsForm, AnswersQuietly) {
    auto form = CreateForm(SpecFor(FormRole::Skinned), {});
    auto label = CreateLabel(*form, {});
    auto image = CreateImage(*form, {});
    image->SetPicture(PictureFile("alpha_3x2.png"), {});
    // From here on label and image belong to a form that no longer exists.
    form.reset();
    label->SetText("gone");
    label->SetBounds({1, 2, 3, 4});
    label->SetVisible(true);
    image->SetDrawnByBackdrop(true);
    (void)label->Text();
}

// FontSpec here gives only name, size and colour; the label must report the whole font it took
// from its form.
TEST_F(WidgetsTest, WidgetsTakeTheFormsFont) {
    FormSpec spec = SpecFor(FormRole::Plain);
    spec.font = FontSpec{"Tahoma", -13, Rgb{1, 2, 3}};
    auto dialog = CreateForm(spec, {});
    auto label = CreateLabel(*dialog, {});
    EXPECT_EQ(label->Font(), spec.font);
}

// The size in each file name is what the decoder must report, and the GIF has two frames.
TEST(DecodePicture, KnowsThePixelSizeOfEachPictureKind) {
    struct Case {
        const char* file;
        int width, height;
    };
    const Case cases[] = {{"alpha_3x2.png", 3, 2},
                          {"two_frames_4x3.gif", 4, 3},
                          {"blue_5x4.bmp", 5, 4},
                          {"green_6x5.jpg", 6, 5},
                          {"red_16.ico", 16, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes bytes = ImageFile(c.file);
        ASSERT_FALSE(bytes.empty());
        auto picture = DecodePicture(bytes);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(std::pair(picture->Width(), picture->Height()), std::pair(c.width, c.height));
    }
}

// A small PNG whose header, checksum and all, claims a side no memory holds.
Bytes HugePng(std::uint32_t side) {
    // Starts from a valid three-by-two PNG and rewrites its header chunk, so the decoder sees a
    // well-formed file that claims another size.
    Bytes png = ImageFile("alpha_3x2.png");
    auto put = [&](size_t at, std::uint32_t v) {
        // Writes four bytes big-endian, most significant first: 100000 is 0x000186A0, stored as 00
        // 01 86 A0.
        for (int i = 0; i < 4; ++i) png[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // In the PNG layout the header chunk's data begins at byte 16, with width there and height at
    // 20.
    put(16, side);
    put(20, side);
    // Bytes 12 to 28 are 17 bytes: the 4-byte chunk type and the 13 data bytes. Without a new
    // checksum a decoder could refuse the file for its checksum rather than for its size.
    std::uint32_t crc = 0xFFFFFFFF;  // over the chunk's type and data, bytes 12 to 28
    for (size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        // Bitwise CRC-32: 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise,
        // so the polynomial is applied only then.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The final value is inverted and stored just after the data, where the chunk's checksum
    // lives.
    put(29, ~crc);
    return png;
}

TEST(DecodePicture, RefusesWhatIsNoPicture) {
    Bytes png = ImageFile("alpha_3x2.png");
    // A fixed seed gives the same mebibyte of noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    Bytes noise(1 << 20);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case must give a null picture. The last claims 100000 by 100000, that is 10^10 pixels,
    // so the decoder has to refuse it from the header alone.
    const Case cases[] = {{"empty", {}},
                          {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
                          {"signature only", Bytes(png.begin(), png.begin() + 8)},
                          {"cut before the size", Bytes(png.begin(), png.begin() + 16)},
                          {"three bytes", Bytes{1, 2, 3}},
                          {"a mebibyte of noise", noise},
                          {"100000 pixels square", HugePng(100000)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodePicture(c.bytes), nullptr);
    }
}

#ifdef _WIN32
TEST(DecodePicture, ReadsAnEnhancedMetafile) {
    // The frame comes back as 40 by 30 pixels within one pixel either way.
    auto picture = DecodePicture(ImageFile("red_40x30.emf"));
    ASSERT_NE(picture, nullptr);
    // Its frame is in hundredths of a millimetre; pixels come back within rounding.
    EXPECT_NEAR(picture->Width(), 40, 1);
    EXPECT_NEAR(picture->Height(), 30, 1);
}

// Only a real decoder sees past the header.
TEST(DecodePicture, RefusesPicturesCutShort) {
    // A header-only file is 33 bytes: the 8-byte signature plus a header chunk of 4 length, 4
    // type, 13 data and 4 checksum bytes.
    Bytes png = ImageFile("blue_80x80.png");
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The 65535 case has a valid header but the data of an 80 by 80 image, so only decoding the
    // data shows it is short.
    const Case cases[] = {{"cut after the header", Bytes(png.begin(), png.begin() + 33)},
                          {"cut inside the data", Bytes(png.begin(), png.begin() + static_cast<long>(png.size()) - 20)},
                          {"65535 pixels square with the data of 80", HugePng(65535)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodePicture(c.bytes), nullptr);
    }
}
#endif

TEST_F(WidgetsTest, ImageKnowsItsPictureSize) {
    auto image = CreateImage(*form, {});
    EXPECT_EQ(image->PictureSize(), std::nullopt);
    image->SetPicture(PictureFile("two_frames_4x3.gif"), {});
    EXPECT_EQ(image->PictureSize(), std::pair(4, 3));
    // A refused decode gives a null picture, and setting it clears the size again.
    image->SetPicture(DecodePicture(Bytes{1, 2, 3}), {true, true, true});
    EXPECT_EQ(image->PictureSize(), std::nullopt);
}

// A picture drawn by the backdrop hides its own widget; handing it back makes the widget visible
// again.
TEST_F(WidgetsTest, ImageDrawnByTheBackdropIsHiddenHereUntilHandedBack) {
    auto image = CreateImage(*form, {});
    image->SetPicture(PictureFile("alpha_3x2.png"), {});
    image->SetDrawnByBackdrop(true);
    EXPECT_FALSE(image->Visible());
    image->SetDrawnByBackdrop(false);
    EXPECT_TRUE(image->Visible());
}

// Node numbers are ints. An unknown node gives -1 or an empty text, and a root's parent is -1.
TEST_F(WidgetsTest, TreeKeepsNodesSelectionAndTopItem) {
    int changes = 0;
    auto tree = CreateTree(*form, WidgetEvents{.on_change = [&] { ++changes; }});
    tree->SetBounds({0, 0, 200, 60});
    // The nodes are added between BeginUpdate and EndUpdate, and ExpandAll comes before the update
    // ends.
    tree->BeginUpdate();
    tree->Clear();
    const int group1 = tree->AddRoot("电信一区");
    const int s1 = tree->AddChild(group1, "龙城 (推荐)");
    const int s2 = tree->AddChild(group1, "风云");
    const int group2 = tree->AddRoot("网通一区");
    const int s3 = tree->AddChild(group2, "雷霆");
    // Eight nodes in a 60-pixel-high tree are more rows than it shows, so SetTopItem has something
    // to scroll to.
    for (const char* more : {"4", "5", "6"}) tree->AddChild(group2, more);  // enough rows to scroll
    EXPECT_EQ(tree->AddChild(99, "nowhere"), -1);
    tree->ExpandAll();
    tree->EndUpdate();

    // Two roots and six children make 8.
    EXPECT_EQ(tree->NodeCount(), 8);
    EXPECT_EQ(tree->NodeText(s1), "龙城 (推荐)");
    EXPECT_EQ(tree->NodeText(99), "");
    EXPECT_EQ(tree->NodeParent(s3), group2);
    EXPECT_EQ(tree->NodeParent(group1), -1);
    EXPECT_EQ(tree->Selected(), -1);

    // Unlike the combo and list box, the tree raises on_change for the program's own Select; at
    // least once is all that is required.
    tree->Select(s2);
    EXPECT_EQ(tree->Selected(), s2);
    EXPECT_GE(changes, 1);
    tree->SetTopItem(group2);
    EXPECT_EQ(tree->TopItem(), group2);
    // y = 10000 lies below every row, so no node is found there.
    EXPECT_EQ(tree->NodeAt(5, 10000), -1);

    // Clear must also drop the selection and the top item, not just the nodes.
    tree->Clear();
    EXPECT_EQ(tree->NodeCount(), 0);
    EXPECT_EQ(tree->Selected(), -1);
    EXPECT_EQ(tree->TopItem(), -1);
}

// The filter is asked only about the user's moves. Returning false leaves the selection where it
// was; the filter is asked again on each attempt.
TEST_F(WidgetsTest, TreeSelectionFilterRefusesTheUsersMoveButNotTheProgramsOwn) {
    auto tree = CreateTree(*form, {});
    tree->SetBounds({0, 0, 200, 120});
    const int group = tree->AddRoot("group");
    const int a = tree->AddChild(group, "a");
    const int b = tree->AddChild(group, "b");
    tree->ExpandAll();
    std::vector<int> asked;
    bool allow = false;
    tree->SetSelectionFilter([&](int node) {
        asked.push_back(node);
        return allow;
    });
    tree->Select(a);  // the program's own choice is not asked about
    EXPECT_EQ(tree->Selected(), a);
    EXPECT_TRUE(asked.empty());

    // b is the node shown directly below a; the headless backend selects it by number.
    UserSelectBelow(*tree, b);
    EXPECT_EQ(tree->Selected(), a);
    EXPECT_EQ(asked, std::vector<int>{b});

    allow = true;
    UserSelectBelow(*tree, b);
    EXPECT_EQ(tree->Selected(), b);
}

// Indexes outside the items, -1 and 3 with three items, read back as -1. None of the program's
// changes raise on_change.
TEST_F(WidgetsTest, ComboKeepsItemsAndIndexWithoutRaisingChangeForTheProgram) {
    int changes = 0;
    auto combo = CreateCombo(*form, WidgetEvents{.on_change = [&] { ++changes; }});
    combo->SetBounds({10, 10, 150, 22});
    EXPECT_EQ(combo->ItemIndex(), -1);
    const std::vector<std::string> items = {"800*600", "1024*768", "全屏"};
    combo->SetItems(items);
    EXPECT_EQ(combo->Items(), items);
    for (int index : {2, 0, -1, 3, 1}) {
        SCOPED_TRACE(index);
        combo->SetItemIndex(index);
        EXPECT_EQ(combo->ItemIndex(), index >= 0 && index < 3 ? index : -1);
    }
    EXPECT_EQ(changes, 0);
    // Emptying the items also drops the index to -1.
    combo->SetItems({});
    EXPECT_TRUE(combo->Items().empty());
    EXPECT_EQ(combo->ItemIndex(), -1);
    // These three have no getters; they are only required not to fail.
    combo->SetFlat(true);
    combo->SetButtonPicture(PictureFile("blue_5x4.bmp"));
    combo->SetDropDownCount(4);
}

TEST_F(WidgetsTest, ListBoxKeepsRowsIndexAndRowHeightWithoutRaisingChangeForTheProgram) {
    int changes = 0;
    auto list = CreateListBox(*form, WidgetEvents{.on_change = [&] { ++changes; }});
    list->SetBounds({10, 10, 150, 100});
    // Rows are 16 pixels high until SetItemHeight changes them.
    EXPECT_EQ(list->ItemHeight(), 16);
    list->SetItemHeight(22);
    EXPECT_EQ(list->ItemHeight(), 22);
    const std::vector<std::string> items = {"小号一", "user_b", "第三个"};
    list->SetItems(items);
    EXPECT_EQ(list->Items(), items);
    EXPECT_EQ(list->ItemIndex(), -1);
    for (int index : {2, 0, -1, 3, 1}) {
        SCOPED_TRACE(index);
        list->SetItemIndex(index);
        EXPECT_EQ(list->ItemIndex(), index >= 0 && index < 3 ? index : -1);
    }
    list->SetItems({"a"});
    EXPECT_EQ(list->ItemIndex(), -1) << "new rows come without a selection";
    EXPECT_EQ(changes, 0);
}

TEST_F(WidgetsTest, ListBoxReportsTheUsersSelectionDoubleClickAndEnter) {
    std::vector<std::string> events;
    ListBoxWidget* seen = nullptr;
    // The handlers read seen only when an event fires. It is set right after creation, before any
    // user action.
    auto list =
        CreateListBox(*form, WidgetEvents{
                                 .on_change = [&] { events.push_back("change " + std::to_string(seen->ItemIndex())); },
                                 .on_double_click = [&] { events.push_back("double click"); },
                                 .on_enter_key = [&] { events.push_back("enter"); },
                             });
    seen = list.get();
    list->SetBounds({10, 10, 150, 100});
    list->SetItemHeight(22);
    list->SetItems({"a", "b", "c"});

    // One user click raises exactly one change, and the index is already 2 when the handler reads
    // it.
    UserClickRow(*list, 2);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(events, std::vector<std::string>{"change 2"});
    events.clear();
    // The double click may raise changes first; only its last event has to be the double click.
    UserDoubleClick(*list);
    EXPECT_EQ(list->ItemIndex(), 0);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "double click");
    events.clear();
    UserPressesEnter(*list);
    EXPECT_EQ(events, std::vector<std::string>{"enter"});

    // Nothing reaches a list the user cannot reach.
    events.clear();
    // A disabled list takes no user action, so no event comes and the index stays at 0.
    list->SetEnabled(false);
    UserClickRow(*list, 1);
    UserDoubleClick(*list);
    UserPressesEnter(*list);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(list->ItemIndex(), 0);
}

TEST_F(WidgetsTest, PageControlKeepsItsTabsAndLaysItsPagesBelowThem) {
    int changes = 0;
    auto pages = CreatePageControl(*form, WidgetEvents{.on_change = [&] { ++changes; }});
    pages->SetBounds({20, 30, 180, 160});
    EXPECT_EQ(pages->TabIndex(), -1);
    // Setting tabs selects the first one, so the index moves from -1 to 0.
    pages->SetTabs({"登录", "添加小号"});
    EXPECT_EQ(pages->Tabs(), (std::vector<std::string>{"登录", "添加小号"}));
    EXPECT_EQ(pages->TabIndex(), 0);
    // The page area is in the form's coordinates, the same as the control's bounds of 20, 30, 180
    // and 160. Its top must lie more than 10 pixels below the control's top, under the tabs.
    const Bounds area = pages->PageArea();
    // Inside the control, under the row of tabs.
    EXPECT_GT(area.top, 30 + 10);
    EXPECT_GE(area.left, 20);
    EXPECT_LE(area.left + area.width, 20 + 180);
    EXPECT_LE(area.top + area.height, 30 + 160);
    EXPECT_GT(area.width, 150);
    EXPECT_GT(area.height, 100);

    pages->SetTabIndex(1);
    EXPECT_EQ(pages->TabIndex(), 1);
    // An index past the last tab is ignored and keeps 1, where the combo and list box drop to -1.
    pages->SetTabIndex(5);
    EXPECT_EQ(pages->TabIndex(), 1);
    EXPECT_EQ(changes, 0);
    // Only the user's choice of tab raises on_change, and exactly once.
    UserSelectsTab(*pages, 0);
    EXPECT_EQ(pages->TabIndex(), 0);
    EXPECT_EQ(changes, 1);
}

TEST_F(WidgetsTest, EditSwallowsEnter) {
    int changes = 0;
    auto edit = CreateEdit(*form, WidgetEvents{.on_change = [&] { ++changes; }});
    edit->SetBounds({10, 10, 150, 24});
    edit->SetText("");
    // The count is reset because the program's own SetText may raise changes; only typing is
    // measured.
    changes = 0;
    // Both the carriage return and the line feed must be swallowed, leaving abc.
    UserType(*edit, "ab\rc\n");
    EXPECT_EQ(edit->Text(), "abc");
    EXPECT_GE(changes, 1);
    edit->SetText("账号");
    EXPECT_EQ(edit->Text(), "账号");
}

TEST_F(WidgetsTest, EditKeepsItsHintAndKnowsItsFocus) {
    auto edit = CreateEdit(*form, {});
    auto other = CreateEdit(*form, {});
    const FontSpec hint_font{"宋体", -12, Rgb{0xC0, 0xC0, 0xC0}};
    edit->SetHint("请输入密码", hint_font);
    edit->SetPasswordChar(U'*');
    EXPECT_EQ(edit->Hint(), "请输入密码");
    edit->Focus();
    EXPECT_TRUE(edit->Focused());
    other->Focus();
    EXPECT_FALSE(edit->Focused());
}

// A position outside the range is clamped to its nearer end: 70 reads 50 and -5 reads 0. Shrinking
// the range to 0 to 10 then pulls the stored 50 down to 10.
TEST_F(WidgetsTest, ProgressKeepsItsPositionInsideTheRange) {
    auto bar = CreateProgress(*form, {});
    bar->SetStyle(ProgressStyle::Custom, Rgb{1, 2, 3}, std::nullopt, Rgb{4, 5, 6});
    bar->SetRange(0, 50);
    EXPECT_EQ(bar->Minimum(), 0);
    EXPECT_EQ(bar->Maximum(), 50);
    const std::pair<int, int> cases[] = {{20, 20}, {70, 50}, {-5, 0}, {50, 50}};
    for (auto [set, read] : cases) {
        SCOPED_TRACE(set);
        bar->SetPosition(set);
        EXPECT_EQ(bar->Position(), read);
    }
    bar->SetRange(0, 10);
    EXPECT_EQ(bar->Position(), 10);
}

TEST_F(WidgetsTest, ButtonsClickOnlyWhenTheyCan) {
    int image_clicks = 0, flat_clicks = 0;
    auto image = CreateImageButton(*form, WidgetEvents{.on_click = [&] { ++image_clicks; }});
    // Only the first of the four picture slots is set; one picture is enough for the button to be
    // clicked.
    image->SetPictures({PictureFile("alpha_3x2.png"), {}, {}, {}});
    auto flat = CreateFlatButton(*form, WidgetEvents{.on_click = [&] { ++flat_clicks; }});
    for (Widget* w : {static_cast<Widget*>(image.get()), static_cast<Widget*>(flat.get())})
        w->SetBounds({5, 5, 60, 20});

    UserClick(*image);
    UserClick(*flat);
    EXPECT_EQ(image_clicks, 1);
    EXPECT_EQ(flat_clicks, 1);

    // One button is disabled and the other hidden; neither may count a click.
    image->SetEnabled(false);
    flat->SetVisible(false);
    UserClick(*image);
    UserClick(*flat);
    EXPECT_EQ(image_clicks, 1);
    EXPECT_EQ(flat_clicks, 1);
}

TEST_F(WidgetsTest, LabelClicksAndStillReportsThePress) {
    int clicks = 0, presses = 0;
    auto label =
        CreateLabel(*form, WidgetEvents{.on_click = [&] { ++clicks; }, .on_mouse_down = [&](int, int) { ++presses; }});
    label->SetBounds({5, 5, 100, 13});
    label->SetText("重新设置vu目录");
    UserClick(*label);
    EXPECT_EQ(clicks, 1);
#ifdef _WIN32
    // The press is counted on button down, apart from the click.
    EXPECT_EQ(presses, 1);
    // Pressed on the label, released beside it: no click.
    HWND h = Hwnd(*label);
    // x = 150 lies beyond the right edge of the 100-wide label, so the release misses it.
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(150, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(presses, 2);
    // A release without a press on the label first is no click either.
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(10, 5));
    EXPECT_EQ(clicks, 1);
#endif
}

TEST_F(WidgetsTest, CheckBoxFlipsOnClick) {
    int clicks = 0;
    auto box = CreateCheckBox(*form, WidgetEvents{.on_click = [&] { ++clicks; }});
    box->SetBounds({5, 5, 100, 20});
    EXPECT_FALSE(box->Checked());
    // The program's SetChecked raises no click; the user's click flips the state and raises
    // exactly one.
    box->SetChecked(true);
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 0);
    UserClick(*box);
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetsTest, BrowserIsAnAreaThatNeverFails) {
    auto browser = CreateBrowser(*form, {});
    browser->SetBounds({0, 0, 200, 100});
    // Navigation must not fail whether or not anything answers at that address. Without a browser
    // engine the location stays empty.
    browser->Navigate("http://127.0.0.1:9/");
    if (!browser->Available()) {
        EXPECT_EQ(browser->Location(), "");
    }
}

// Modal forms.

class ModalTest : public ::testing::Test {
  protected:
    // The close query records every result it is asked about and refuses Cancel while
    // refuse_cancel is set.
    void SetUp() override {
        owner = CreateForm(SpecFor(FormRole::Plain, "TOrloModalOwner"), {});
        owner->Show();
        FormSpec spec = SpecFor(FormRole::Plain, "TOrloModal");
        spec.border = FormBorder::Dialog;
        dialog = CreateForm(spec, FormEvents{.on_close_query = [this](ModalResult r) {
                                asked.push_back(r);
                                return !refuse_cancel || r != ModalResult::Cancel;
                            }});
        // A modal run that never ends fails the test instead of hanging the run.
        deadline = MainLoop().SetTimer(10s, [this] {
            // refuse_cancel is cleared first, so the close query accepts this Cancel and the run
            // ends.
            timed_out = true;
            refuse_cancel = false;
            dialog->EndModal(ModalResult::Cancel);
        });
    }
    // The timer is killed so it cannot fire during a later test; timed_out shows that a run needed
    // it.
    void TearDown() override {
        MainLoop().KillTimer(deadline);
        EXPECT_FALSE(timed_out);
    }
    std::unique_ptr<Form> owner, dialog;
    std::vector<ModalResult> asked;
    bool refuse_cancel = false;
    bool timed_out = false;
    TimerId deadline = 0;
};

TEST_F(ModalTest, EndsWithTheResultAPostedTaskGives) {
    bool shown_meanwhile = false;
    // Posted tasks run inside ShowModal's own loop, so this one sees the dialog already shown.
    MainLoop().Post([&] {
        shown_meanwhile = dialog->Visible();
        dialog->EndModal(ModalResult::Ok);
    });
    EXPECT_EQ(dialog->ShowModal(), ModalResult::Ok);
    EXPECT_TRUE(shown_meanwhile);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_TRUE(owner->Visible());
}

TEST_F(ModalTest, TimersRunMeanwhile) {
    int ticks = 0;
    // EndModal on the third tick ends the run; the timer keeps firing until killed after ShowModal
    // returns.
    TimerId timer = MainLoop().SetTimer(5ms, [&] {
        if (++ticks == 3) dialog->EndModal(ModalResult::Ok);
    });
    EXPECT_EQ(dialog->ShowModal(), ModalResult::Ok);
    MainLoop().KillTimer(timer);
    EXPECT_EQ(ticks, 3);
}

TEST_F(ModalTest, PushButtonWithAResultEndsTheRun) {
    int clicks = 0;
    auto ok = CreatePushButton(*dialog, WidgetEvents{.on_click = [&] { ++clicks; }});
    ok->SetBounds({10, 10, 75, 25});
    ok->SetText("确定");
    // A button with a modal result ends the run with that result and still raises its click once.
    ok->SetModalResult(ModalResult::Ok);
    MainLoop().Post([&] { UserClick(*ok); });
    EXPECT_EQ(dialog->ShowModal(), ModalResult::Ok);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ModalTest, ClosingIsCancelUnlessTheFormRefuses) {
    refuse_cancel = true;
    MainLoop().Post([&] {
        UserCloses(*dialog);
        // Asked about Cancel at the run's next turn, refused; then Ok comes.
        MainLoop().Post([&] { dialog->EndModal(ModalResult::Ok); });
    });
    // Closing asks about Cancel, which is refused; the posted EndModal then asks about Ok, which
    // is accepted. asked therefore holds Cancel, then Ok.
    EXPECT_EQ(dialog->ShowModal(), ModalResult::Ok);
    EXPECT_EQ(asked, (std::vector{ModalResult::Cancel, ModalResult::Ok}));

    // With Cancel allowed, closing alone ends the run, after a single question.
    refuse_cancel = false;
    asked.clear();
    MainLoop().Post([&] { UserCloses(*dialog); });
    EXPECT_EQ(dialog->ShowModal(), ModalResult::Cancel);
    EXPECT_EQ(asked, std::vector{ModalResult::Cancel});
}

// Forms.

TEST(SkinnedForm, KeepsBoundsAndRaisesMoved) {
    int moves = 0;
    auto form = CreateForm(SpecFor(FormRole::Skinned), FormEvents{.on_moved = [&] { ++moves; }});
    // At least one on_moved is required, because SetBounds moves the window.
    form->SetBounds({100, 120, 300, 200});
    EXPECT_EQ(form->GetBounds(), (Bounds{100, 120, 300, 200}));
    EXPECT_GE(moves, 1);
    form->SetClientSize(320, 240);  // no border: the client is the whole window
    EXPECT_EQ(form->GetBounds(), (Bounds{100, 120, 320, 240}));
    form->SetBorder(FormBorder::None);
    EXPECT_EQ(form->GetBounds(), (Bounds{100, 120, 320, 240}));
}

TEST(SkinnedForm, ShowingRaisesShownEachTime) {
    int shown = 0;
    auto form = CreateForm(SpecFor(FormRole::Backdrop), FormEvents{.on_shown = [&] { ++shown; }});
    // ShowNoActivate counts as showing, and showing again after Hide raises on_shown again.
    form->ShowNoActivate();
    EXPECT_EQ(shown, 1);
    form->Hide();
    form->Show();
    EXPECT_EQ(shown, 2);
}

TEST(SkinnedForm, UnlockingUpdatesDoesNotShowAHiddenForm) {
    auto form = CreateForm(SpecFor(FormRole::Skinned), {});
    // Unlocking a hidden form must leave it hidden, yet a form shown while locked must be visible
    // after the unlock.
    form->LockUpdates(true);
    form->LockUpdates(false);
    EXPECT_FALSE(form->Visible());
    form->LockUpdates(true);
    form->Show();
    form->LockUpdates(false);
    EXPECT_TRUE(form->Visible());
}

TEST(BackdropForm, ShowsLayeredPictures) {
    auto backdrop = CreateForm(SpecFor(FormRole::Backdrop, "TSplashForm_Test"), {});
    backdrop->SetBounds({50, 50, 200, 150});
    backdrop->ShowNoActivate();
    // Pictures are placed at the given offsets inside the 200 by 150 form. A list with no entries
    // also succeeds.
    EXPECT_TRUE(backdrop->ShowLayeredImages({{0, 0, PictureFile("alpha_3x2.png")},
                                             {150, 120, PictureFile("two_frames_4x3.gif")},
                                             {190, 140, PictureFile("green_6x5.jpg")}}));
    EXPECT_TRUE(backdrop->ShowLayeredImages({}));
    // An entry without a picture makes the whole call fail.
    EXPECT_FALSE(backdrop->ShowLayeredImages({{0, 0, nullptr}}));
}

#ifdef _WIN32

std::wstring PropertyName(HWND h) {
    // The property holds a global atom's number; its name is the widget's name.
    auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(GetPropW(h, L"OrloName")));
    wchar_t name[256] = {};
    // A missing property or a failed lookup gives an empty name.
    if (!atom || !GlobalGetAtomNameW(atom, name, 256)) return L"";
    return name;
}

TEST_F(WidgetsTest, WindowsCarryNameAndColoursForTheProbe) {
    auto label = CreateLabel(*form, {});
    HWND h = Hwnd(*label);
    label->SetName("TuInfLable1");
    label->SetFont(FontSpec{"Tahoma", -11, Rgb{0x00, 0xFF, 0x00}});
    EXPECT_EQ(PropertyName(h), L"TuInfLable1");
    // Colours are stored as COLORREF, 0x00BBGGRR, so pure green is 0x0000FF00.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GetPropW(h, L"OrloFontColor")), 0x0000FF00u);
    EXPECT_EQ(GetPropW(h, L"OrloColor"), nullptr);
    label->SetColor(Rgb{0, 0, 0});  // black is told from unset
    // Bit 0x01000000 is set on any stored colour, so black reads 0x01000000 and is told apart from
    // a missing property, which reads null.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GetPropW(h, L"OrloColor")), 0x01000000u);
    label->SetColor(Rgb{0x12, 0x34, 0x56});
    // Red 0x12, green 0x34 and blue 0x56 are stored as BGR plus the flag bit, giving 0x01563412.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GetPropW(h, L"OrloColor")), 0x01563412u);
    label->SetName("");
    EXPECT_EQ(PropertyName(h), L"");
}

TEST_F(WidgetsTest, LaterWidgetsLieAboveEarlierOnesAndTabInCreationOrder) {
    auto first = CreateEdit(*form, {});
    auto second = CreateEdit(*form, {});
    auto third = CreateEdit(*form, {});
    first->SetBounds({0, 0, 100, 24});
    second->SetBounds({50, 0, 100, 24});
    third->SetBounds({200, 0, 100, 24});
    // The point (75, 10) lies inside both the first edit (x 0 to 100) and the second (x 50 to
    // 150); the second, made later, must be the one on top.
    EXPECT_EQ(ChildWindowFromPointEx(Hwnd(*form), POINT{75, 10}, CWP_ALL), Hwnd(*second));

    first->Focus();
    SendMessageW(Hwnd(*first), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_TRUE(second->Focused());
    SendMessageW(Hwnd(*second), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_TRUE(third->Focused());
    // Tab order wraps: Tab from the third edit comes back to the first.
    SendMessageW(Hwnd(*third), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_TRUE(first->Focused());
}

// A skin's pictures are read into a form not shown yet; those the backdrop draws never need a
// window, and the rest get theirs when the form shows, in their place among the siblings.
TEST(ImageWindows, OnAFormNotShownYetAreMadeWhenSeen) {
    // No image widget gets a window while its form is hidden.
    auto hidden = CreateForm(SpecFor(FormRole::Skinned), {});
    auto picture = CreateImage(*hidden, {});
    picture->SetBounds({0, 0, 100, 50});
    picture->SetName("Picture");
    picture->SetPicture(PictureFile("blue_80x80.png"), {});
    auto drawn_elsewhere = CreateImage(*hidden, {});
    drawn_elsewhere->SetBounds({0, 0, 100, 50});
    drawn_elsewhere->SetPicture(PictureFile("alpha_3x2.png"), {});
    drawn_elsewhere->SetDrawnByBackdrop(true);
    auto edit = CreateEdit(*hidden, {});
    edit->SetBounds({50, 0, 100, 24});
    const HWND form_window = reinterpret_cast<HWND>(hidden->Handle());
    // Counts the form's child windows of the image class.
    auto image_windows = [&] {
        int n = 0;
        for (HWND h = FindWindowExW(form_window, nullptr, L"OrloImage", nullptr); h;
             h = FindWindowExW(form_window, h, L"OrloImage", nullptr))
            ++n;
        return n;
    };
    // Before the form is shown neither image has a window, yet the picture already counts as
    // visible.
    EXPECT_EQ(image_windows(), 0);
    EXPECT_TRUE(picture->Visible());
    EXPECT_FALSE(drawn_elsewhere->Visible());

    // Showing the form makes the picture's window; the one the backdrop draws gets none.
    hidden->Show();
    EXPECT_EQ(image_windows(), 1) << "the picture the backdrop draws has no window";
    const HWND made = FindWindowExW(form_window, nullptr, L"OrloImage", nullptr);
    EXPECT_EQ(PropertyName(made), L"Picture");
    EXPECT_TRUE(IsWindowVisible(made));
    // Made late, still under the edit made after it.
    EXPECT_EQ(ChildWindowFromPointEx(form_window, POINT{75, 10}, CWP_ALL), Hwnd(*edit));
    // (75, 10) lies in both the picture and the edit, and the edit stays on top. (10, 40) lies
    // below the edit, which is only 24 high, so it hits the picture's window.
    EXPECT_EQ(ChildWindowFromPointEx(form_window, POINT{10, 40}, CWP_ALL), made);
    EXPECT_EQ(Hwnd(*picture), made);
}

TEST_F(WidgetsTest, PasswordEditHidesItsText) {
    auto edit = CreateEdit(*form, {});
    edit->SetPasswordChar(U'*');
    EXPECT_EQ(SendMessageW(Hwnd(*edit), EM_GETPASSWORDCHAR, 0, 0), L'*');
    // A zero password character turns the masking off again.
    edit->SetPasswordChar(0);
    EXPECT_EQ(SendMessageW(Hwnd(*edit), EM_GETPASSWORDCHAR, 0, 0), 0);
}

TEST_F(WidgetsTest, TreeFindsTheNodeUnderAPoint) {
    auto tree = CreateTree(*form, {});
    tree->SetBounds({0, 0, 200, 120});
    const int group = tree->AddRoot("group");
    const int server = tree->AddChild(group, "server");
    tree->ExpandAll();
    HWND h = Hwnd(*tree);
    // Walk the rows from the top; each lies under the previous one.
    auto first = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    // TVM_GETITEMRECT takes the item in the rectangle's place.
    RECT row = {};
    static_assert(sizeof row >= sizeof first);
    std::memcpy(&row, &first, sizeof first);
    // With FALSE the rectangle covers the whole row rather than just the text.
    ASSERT_TRUE(SendMessageW(h, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row)));
    // A point in the middle of the first row gives the root node.
    EXPECT_EQ(tree->NodeAt(row.left + 5, (row.top + row.bottom) / 2), group);
    // Half a row height below the first row's bottom is the middle of the second row, where the
    // child lies.
    EXPECT_EQ(tree->NodeAt(row.left + 5, row.bottom + (row.bottom - row.top) / 2), server);
}

// Where a see-through widget has no picture under it, it shows the form's colour; over an
// image it shows the image, even when the image itself is hidden because the backdrop draws it.
TEST_F(WidgetsTest, SeeThroughWidgetsPaintWhatLiesBeneath) {
    auto image = CreateImage(*form, {});
    image->SetBounds({0, 0, 80, 80});
    image->SetPicture(PictureFile("blue_80x80.png"), {});
    auto label = CreateLabel(*form, {});
    label->SetBounds({50, 50, 100, 20});  // half over the image, half over the bare form
    // The form is updated first so the part under the label is painted before the label redraws
    // itself over it.
    auto pixel = [&](int x, int y) {
        UpdateWindow(Hwnd(*form));
        RedrawWindow(Hwnd(*label), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(Hwnd(*label));
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(Hwnd(*label), dc);
        return c;
    };
    const COLORREF blue = RGB(0, 0, 255), form_colour = RGB(0x20, 0x30, 0x40);
    // Coordinates are the label's own. Label point (10, 10) is form point (60, 60), inside the 80
    // by 80 image, so it shows blue.
    EXPECT_EQ(pixel(10, 10), blue);
    // Label point (90, 10) is form point (140, 60), beyond the image, so it shows the form's
    // colour.
    EXPECT_EQ(pixel(90, 10), form_colour);
    // Once the backdrop draws the image, its widget is hidden, yet the label must still show the
    // image beneath.
    image->SetDrawnByBackdrop(true);
    EXPECT_EQ(pixel(10, 10), blue);
    // A colour of the label's own replaces whatever lies beneath.
    label->SetColor(Rgb{0xFF, 0, 0});
    EXPECT_EQ(pixel(10, 10), RGB(0xFF, 0, 0));
}

// The owner is disabled during the modal run and enabled again after it ends.
TEST_F(ModalTest, OtherWindowsAreDisabledMeanwhile) {
    bool owner_enabled_meanwhile = true;
    MainLoop().Post([&] {
        owner_enabled_meanwhile = IsWindowEnabled(Hwnd(*owner)) != 0;
        dialog->EndModal(ModalResult::Ok);
    });
    EXPECT_EQ(dialog->ShowModal(), ModalResult::Ok);
    EXPECT_FALSE(owner_enabled_meanwhile);
    EXPECT_TRUE(IsWindowEnabled(Hwnd(*owner)));
}

TEST(ModalDialogManager, EnterPressesTheDefaultButtonAndEscapeTheCancelOne) {
    FormSpec spec = SpecFor(FormRole::Plain, "TOrloEnter");
    spec.border = FormBorder::Dialog;
    auto dialog = CreateForm(spec, {});
    auto edit = CreateEdit(*dialog, {});
    edit->SetBounds({10, 10, 100, 24});
    auto ok = CreatePushButton(*dialog, {});
    ok->SetModalResult(ModalResult::Ok);
    ok->SetDefault(true);
    auto cancel = CreatePushButton(*dialog, {});
    cancel->SetModalResult(ModalResult::Cancel);
    cancel->SetCancel(true);
    // Enter must choose the default button's result and Escape the cancel button's.
    const std::pair<WPARAM, ModalResult> cases[] = {{VK_RETURN, ModalResult::Ok}, {VK_ESCAPE, ModalResult::Cancel}};
    for (auto [key, result] : cases) {
        SCOPED_TRACE(key);
        // The edit has the focus: it is the first in tab order.
        MainLoop().Post([key = key] { PostMessageW(GetFocus(), WM_KEYDOWN, key, 0); });
        // The key is posted, not sent, so it travels through the modal run's message loop, where
        // keys for the dialog are routed, instead of going straight into the edit's window
        // procedure.
        EXPECT_EQ(dialog->ShowModal(), result);
        // The edit stays empty, so the key was never typed into it.
        EXPECT_EQ(edit->Text(), "");
    }
}

TEST(ModalDialogManager, EnterInAListBoxReachesTheListNotTheDefaultButton) {
    FormSpec spec = SpecFor(FormRole::Plain, "TOrloListEnter");
    spec.border = FormBorder::Dialog;
    auto dialog = CreateForm(spec, {});
    int enters = 0;
    // The handler counts the Enter and ends the run with Cancel, so an Ok result would show the
    // default button took it instead.
    auto list = CreateListBox(*dialog, WidgetEvents{.on_enter_key = [&] {
        ++enters;
        dialog->EndModal(ModalResult::Cancel);
    }});
    list->SetBounds({10, 10, 100, 80});
    list->SetItems({"a", "b"});
    auto ok = CreatePushButton(*dialog, {});
    ok->SetModalResult(ModalResult::Ok);
    ok->SetDefault(true);
    // The list has the focus: it is the first in tab order.
    MainLoop().Post([] { PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0); });
    // The list takes the Enter exactly once, and the default button is never pressed.
    EXPECT_EQ(dialog->ShowModal(), ModalResult::Cancel);
    EXPECT_EQ(enters, 1);
}

TEST_F(WidgetsTest, ListBoxDrawsItsFixedRowsTheSystemsWay) {
    auto list = CreateListBox(*form, {});
    list->SetBounds({10, 10, 150, 100});
    list->SetItemHeight(22);
    list->SetItems({"a", "b"});
    list->SetItemIndex(0);
    HWND h = Hwnd(*list);
    // The height set through the widget is the one the list control itself reports.
    EXPECT_EQ(SendMessageW(h, LB_GETITEMHEIGHT, 0, 0), 22);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC dc = GetDC(h);
    // Right of the text, in each row.
    const COLORREF first = GetPixel(dc, 120, 11), second = GetPixel(dc, 120, 33);
    ReleaseDC(h, dc);
    // x = 120 lies right of the one-letter texts; y = 11 is the middle of row 0 (0 to 22) and y =
    // 33 the middle of row 1 (22 to 44). The selected row has the system highlight colour, the
    // other the window colour.
    EXPECT_EQ(first, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(second, GetSysColor(COLOR_WINDOW));
}

TEST(TopmostForm, StaysAboveOrdinaryWindows) {
    FormSpec spec = SpecFor(FormRole::Plain, "TOrloTopmost");
    spec.topmost = true;
    auto topmost = CreateForm(spec, {});
    auto ordinary = CreateForm(SpecFor(FormRole::Plain), {});
    topmost->Show();
    ordinary->Show();
    // Only the form whose spec asked for it carries WS_EX_TOPMOST.
    EXPECT_TRUE(GetWindowLongW(Hwnd(*topmost), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongW(Hwnd(*ordinary), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST(SkinnedForm, BareClientAreaTakesNoHitsButTheBackdropsDoes) {
    auto skinned = CreateForm(SpecFor(FormRole::Skinned), {});
    auto backdrop = CreateForm(SpecFor(FormRole::Backdrop), {});
    for (auto* f : {skinned.get(), backdrop.get()}) {
        f->SetBounds({10, 10, 200, 100});
        f->ShowNoActivate();
    }
    // WM_NCHITTEST takes screen coordinates; (60, 60) lies inside both forms, placed at 10, 10
    // with size 200 by 100.
    const LPARAM inside = MAKELPARAM(60, 60);
    // The skinned form's bare client area answers HTNOWHERE and so takes no hits, while the
    // backdrop's answers HTCLIENT.
    EXPECT_EQ(SendMessageW(Hwnd(*skinned), WM_NCHITTEST, 0, inside), HTNOWHERE);
    EXPECT_EQ(SendMessageW(Hwnd(*backdrop), WM_NCHITTEST, 0, inside), HTCLIENT);
    // A click on the backdrop must not activate it.
    EXPECT_EQ(SendMessageW(Hwnd(*backdrop), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
}

TEST(SkinnedForm, TransparentColourMakesAColourKeyedWindow) {
    auto form = CreateForm(SpecFor(FormRole::Skinned), {});
    form->SetTransparentColor(Rgb{0xF0, 0xF0, 0xF0});
    COLORREF key = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(Hwnd(*form), &key, nullptr, &flags));
    EXPECT_EQ(key, RGB(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY));
    // Clearing the colour removes the layered style altogether.
    form->SetTransparentColor(std::nullopt);
    EXPECT_FALSE(GetWindowLongW(Hwnd(*form), GWL_EXSTYLE) & WS_EX_LAYERED);
}

TEST(SkinnedForm, DragByTheMoveCommandEndsWithDragEnd) {
    int ends = 0;
    auto form = CreateForm(SpecFor(FormRole::Skinned), FormEvents{.on_drag_end = [&] { ++ends; }});
    form->Show();
    // The system's move loop ends when the button goes up.
    PostMessageW(Hwnd(*form), WM_LBUTTONUP, 0, 0);
    // The release is posted before BeginDrag, so the system's move loop finds it already queued
    // and ends; on_drag_end has fired once by the time BeginDrag returns.
    form->BeginDrag(false);
    EXPECT_EQ(ends, 1);
}

TEST(SkinnedForm, MinimisingTheApplicationMinimisesEveryVisibleFormAndFrontBringsOneBack) {
    auto backdrop = CreateForm(SpecFor(FormRole::Backdrop), {});
    auto skinned = CreateForm(SpecFor(FormRole::Skinned), {});
    auto hidden = CreateForm(SpecFor(FormRole::Plain), {});
    backdrop->Show();
    skinned->Show();
    // Only visible forms are minimised; the form never shown stays hidden and not minimised.
    MinimizeApplication();
    EXPECT_TRUE(IsIconic(Hwnd(*backdrop)));
    EXPECT_TRUE(IsIconic(Hwnd(*skinned)));
    EXPECT_FALSE(IsIconic(Hwnd(*hidden)));
    EXPECT_FALSE(hidden->Visible());
    // BringToFront restores the minimised form it is called on.
    skinned->BringToFront();
    EXPECT_FALSE(IsIconic(Hwnd(*skinned)));
}

#endif

}  // namespace
}  // namespace orlo::platform
