/*
 * Checks the panel window commands against a recording fake window. size_panel turns a requested
 * logical height into size and position calls, and the show and hide commands pass window failures
 * back as rejections. open_panel announces an empty list before showing, and apply_hotkey clears
 * all shortcuts before it registers one. Each test compares the exact sequence of window or
 * shortcut calls, so any added, dropped or reordered call fails it. size_panel reads scale,
 * monitor and inner size first and only then decides whether to resize, taking fixed values when a
 * read fails.
 */
#include "commands/panel.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "commands/hotkey.hpp"
#include "support.hpp"

namespace quarvelin::desktop::testing {
namespace {

using host::Monitor;
using host::testing::FakeWindow;
using Op = FakeWindow::Op;

const std::vector<std::string> kQueries = {"scale_factor", "current_monitor", "inner_size"};

// Builds the call list of a resize: the three queries, two reads of the outer position, then the
// given size and position calls. A case that does not resize expects only kQueries, with no
// position read at all.
std::vector<std::string> queries_then(std::vector<std::string> more) {
  std::vector<std::string> calls = kQueries;
  calls.insert(calls.end(), {"outer_position", "outer_position"});
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

// Every case asks for width 420 whatever the inner width, and heights are logical. The scale-2
// case with a 2160 monitor, 760 inner and position 1500,1400 ends with the same calls as the
// scale-1 case at 1080, 380 and 750,700.
TEST(PanelHeight, SizesAndMovesByTheRules) {
  struct Case {
    const char* what;
    double height;
    std::uint32_t monitor_height = 1080;  // physical
    double scale = 1.0;
    std::uint32_t inner_height = 380;  // physical
    host::PhysicalPosition outer{750, 700};
    std::vector<Op> failing;
    std::vector<std::string> calls;
  };
  // In the first case 700 plus 500 runs past the 1080 monitor, so the panel is moved up to 572.
  // The cap is the monitor less 80, so 2000 becomes 1000. The floor of 340 wins over that cap on a
  // 400 monitor. A request within 1 of the current 380 sends no resize.
  const Case cases[] = {
      {"moved up by the overflow",
       500,
       1080,
       1.0,
       380,
       {750, 700},
       {},
       queries_then({"set_size 420x500", "set_position 750,572"})},
      {"capped at the monitor less 80",
       2000,
       1080,
       1.0,
       380,
       {750, 0},
       {},
       queries_then({"set_size 420x1000"})},
      {"at least 340", 100, 1080, 1.0, 380, {750, 0}, {}, queries_then({"set_size 420x340"})},
      {"negative gives 340", -5, 1080, 1.0, 380, {750, 0}, {}, queries_then({"set_size 420x340"})},
      {"within 1 of the current height", 380.5, 1080, 1.0, 380, {750, 700}, {}, kQueries},
      {"short monitor", 600, 400, 1.0, 380, {10, 20}, {}, queries_then({"set_size 420x340"})},
      {"short monitor, any height",
       100,
       400,
       1.0,
       380,
       {10, 20},
       {},
       queries_then({"set_size 420x340"})},
      {"logical pixels at scale 2",
       500,
       2160,
       2.0,
       760,
       {1500, 1400},
       {},
       queries_then({"set_size 420x500", "set_position 750,572"})},
      {"failed inner size resizes anyway",
       380,
       1080,
       1.0,
       380,
       {750, 0},
       {Op::inner_size},
       queries_then({"set_size 420x380"})},
      {"failed scale reads physical as logical",
       500,
       2160,
       2.0,
       760,
       {1500, 1400},
       {Op::scale_factor},
       queries_then({"set_size 420x500"})},
      {"overflow beyond the top moves to 0",
       500,
       300,
       1.0,
       380,
       {5, 20},
       {},
       queries_then({"set_size 420x340", "set_position 5,0"})},
      {"failed monitor query takes 1080",
       2000,
       1080,
       1.0,
       380,
       {0, 0},
       {Op::current_monitor},
       queries_then({"set_size 420x1000"})},
      {"failed positions take 0",
       1000,
       1080,
       1.0,
       380,
       {500, 500},
       {Op::outer_position},
       queries_then({"set_size 420x1000"})},
      {"failed resize still moves",
       500,
       1080,
       1.0,
       380,
       {750, 700},
       {Op::set_size},
       queries_then({"set_size 420x500", "set_position 750,572"})},
  };
  // A fresh window per case keeps the failures and recorded calls of one case out of the next.
  for (const auto& c : cases) {
    FakeWindow panel("panel");
    panel.set_scale_factor(c.scale);
    panel.set_monitor(Monitor{{1920, c.monitor_height}, {0, 0}, c.scale});
    panel.set_inner_size({840, c.inner_height});
    panel.set_outer_position(c.outer);
    // Failed reads fall back rather than stop. With no scale, physical 760 and 2160 are taken as
    // logical, so 500 fits below 1400 and no move follows. With no monitor, 1080 is taken, and
    // with no positions, 0 is taken. A failed inner size or set_size still lets the later calls
    // run.
    for (Op op : c.failing)
      panel.fail(op);
    size_panel(panel, c.height);
    EXPECT_EQ(panel.calls(), c.calls) << c.what;
  }
}

// A window with no monitor at all is treated like a 1080 one, so 5000 is capped at 1000.
TEST(PanelHeight, NoMonitorReadsAs1080) {
  FakeWindow panel("panel");
  panel.set_monitor(std::nullopt);
  panel.set_outer_position({0, 0});
  size_panel(panel, 5000);
  EXPECT_EQ(panel.calls(), queries_then({"set_size 420x1000"}));
}

// Without a window labelled panel, all three commands succeed with null and leave other windows
// untouched.
TEST(PanelCommands, WithoutAPanelWindowAnswerNullAndTouchNothing) {
  Harness harness;
  auto main = harness.host->add_window("main");
  for (const char* name : {"show_panel", "hide_panel"}) {
    EXPECT_EQ(harness.call(name), ok("null")) << name;
  }
  EXPECT_EQ(harness.call("set_panel_height", {{"height", 500}}), ok("null"));
  EXPECT_TRUE(main->calls().empty());
}

// Failures set with fail stay in force. So once show also fails, the next show fails at show
// itself, and no focus follows it in the recorded list.
TEST(PanelCommands, ShowHideAndTheirFailures) {
  Harness harness;
  auto panel = harness.host->add_window("panel");
  EXPECT_EQ(harness.call("show_panel"), ok("null"));
  EXPECT_EQ(harness.call("hide_panel"), ok("null"));
  EXPECT_EQ(panel->calls(), (std::vector<std::string>{"show", "set_focus", "hide"}));
  EXPECT_FALSE(panel->visible());

  panel->fail(Op::set_focus, "focus refused");
  EXPECT_EQ(harness.call("show_panel"), rejected("focus refused"));
  panel->fail(Op::show, "show refused");
  EXPECT_EQ(harness.call("show_panel"), rejected("show refused"));
  panel->fail(Op::hide, "hide refused");
  EXPECT_EQ(harness.call("hide_panel"), rejected("hide refused"));
  // A failed show does not go on to the focus.
  EXPECT_EQ(panel->calls(), (std::vector<std::string>{"show", "set_focus", "hide", "show",
                                                      "set_focus", "show", "hide"}));
}

// With only the position set, the calls match the first size case, the height 500 being read from
// the call arguments.
TEST(PanelCommands, SetPanelHeightReadsAnyNumber) {
  Harness harness;
  auto panel = harness.host->add_window("panel");
  panel->set_outer_position({750, 700});
  EXPECT_EQ(harness.call("set_panel_height", {{"height", 500}}), ok("null"));
  EXPECT_EQ(panel->calls(), queries_then({"set_size 420x500", "set_position 750,572"}));
}

TEST(PanelOpening, OpenPanelAnnouncesAnEmptyListThenShows) {
  auto host = std::make_shared<host::testing::FakeHost>();
  auto panel = host->add_window("panel");
  host->fail_emits_of("panel://open");
  EXPECT_TRUE(open_panel(*host).ok());  // a lost event does not keep the panel hidden
  EXPECT_TRUE(panel->visible());
  host->close_window("panel");
  EXPECT_TRUE(open_panel(*host).ok());
  EXPECT_EQ(panel->calls(), (std::vector<std::string>{"show", "set_focus"}));
}

// Each apply_hotkey removes every shortcut before registering. Loose spacing and lower case still
// parse to Control+Shift+KeyK, while a lone F5 registers the fall-back Alt+KeyE without writing
// any error.
TEST(Hotkey, RegistersTheParsedShortcutAfterRemovingAll) {
  auto host = std::make_shared<host::testing::FakeHost>();
  std::ostringstream errors;
  apply_hotkey(host, "ctrl + shift + k", errors);
  apply_hotkey(host, "F5", errors);  // unreadable: the fall-back
  EXPECT_EQ(host->shortcut_calls(),
            (std::vector<std::string>{"remove_all", "register Control+Shift+KeyK", "remove_all",
                                      "register Alt+KeyE"}));
  EXPECT_EQ(errors.str(), "");
}

// The error line quotes the text as given, F5 rather than its fall-back. Clearing the failure with
// nullopt lets the next registration through.
TEST(Hotkey, AFailedRegistrationWritesOneLineNamingTheText) {
  auto host = std::make_shared<host::testing::FakeHost>();
  host->fail_register("already taken");
  std::ostringstream errors;
  apply_hotkey(host, "Win+E", errors);
  apply_hotkey(host, "F5", errors);
  EXPECT_EQ(errors.str(),
            "Quarvelin: hotkey register failed (Win+E): already taken\n"
            "Quarvelin: hotkey register failed (F5): already taken\n");
  EXPECT_FALSE(host->registered_shortcut());
  host->fail_register(std::nullopt);
  apply_hotkey(host, "Alt+1", errors);
  EXPECT_TRUE(host->registered_shortcut());
}

// Only a press acts: a release emits nothing and touches no window.
TEST(Hotkey, APressOpensThePanelWithTheSelectionAndAReleaseDoesNothing) {
  auto host = std::make_shared<host::testing::FakeHost>();
  auto panel = host->add_window("panel");
  std::ostringstream errors;
  apply_hotkey(host, "Alt+E", errors);

  ASSERT_TRUE(host->fire_shortcut(host::ShortcutState::released));
  EXPECT_TRUE(host->events().empty());
  EXPECT_TRUE(panel->calls().empty());

  ASSERT_TRUE(host->fire_shortcut(host::ShortcutState::pressed));
  // Here the selection cannot be read, which opens the panel with an empty list.
  EXPECT_EQ(host->events(), (std::vector<host::testing::RecordedEvent>{{"panel://open", "[]"}}));
  EXPECT_EQ(panel->calls(), (std::vector<std::string>{"show", "set_focus"}));
}

}  // namespace
}  // namespace quarvelin::desktop::testing
