#include <gtest/gtest.h>

#include <vector>

#include "rules/topmost_rules.h"

namespace {

WindowAbove Other(uint64_t id, WindowRole role = WindowRole::Ordinary) {
  WindowAbove w;
  w.Id = id;
  w.Visible = true;
  w.Overlaps = true;
  w.Role = role;
  return w;
}

}  // namespace

TEST(TopMostRules, RoleOfTheSystemsTransientClasses) {
  struct Case {
    const char* Class;
    WindowRole Role;
  };
  const Case cases[] = {
      {"#32768", WindowRole::Menu},        {"tooltips_class32", WindowRole::Tooltip},
      {"ComboLBox", WindowRole::DropDown}, {"IME", WindowRole::Ime},
      {"MSCTFIME UI", WindowRole::Ime},    {"#32770", WindowRole::Ordinary},
      {"ComboBox", WindowRole::Ordinary},  {"", WindowRole::Ordinary},
      {nullptr, WindowRole::Ordinary},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoleOfWindowClass(c.Class), c.Role) << (c.Class ? c.Class : "null");
  }
}

// One look at the windows above the lens, with no fight going on.
TEST(TopMostRules, WhatCountsAsCoveringInEachStacking) {
  auto with = [](WindowAbove w, void (*change)(WindowAbove&)) {
    change(w);
    return w;
  };
  const WindowAbove plain = Other(1);
  const WindowAbove cloaked = with(plain, [](WindowAbove& w) { w.Cloaked = true; });
  const WindowAbove hidden = with(plain, [](WindowAbove& w) { w.Visible = false; });
  const WindowAbove own = with(plain, [](WindowAbove& w) { w.Own = true; });
  const WindowAbove apart = with(plain, [](WindowAbove& w) { w.Overlaps = false; });
  const WindowAbove menu = Other(2, WindowRole::Menu);
  const WindowAbove tooltip = Other(3, WindowRole::Tooltip);
  const WindowAbove dropDown = Other(4, WindowRole::DropDown);
  const WindowAbove ime = Other(5, WindowRole::Ime);
  const WindowAbove cloakedMenu = with(menu, [](WindowAbove& w) { w.Cloaked = true; });
  const WindowAbove menuApart = with(menu, [](WindowAbove& w) { w.Overlaps = false; });
  struct Case {
    const char* What;
    std::vector<WindowAbove> Above;
    bool Framed, HitTransparent, FullScreen;  // climbs in each stacking
  };
  const Case cases[] = {
      {"nothing above", {}, false, false, false},
      {"another program's window", {plain}, true, true, true},
      {"cloaked", {cloaked}, false, false, false},
      {"hidden", {hidden}, false, false, false},
      {"our own", {own}, false, false, false},
      {"beside the lens", {apart}, false, false, false},
      {"a menu", {menu}, false, true, true},
      {"a tooltip", {tooltip}, false, true, true},
      {"a drop-down", {dropDown}, false, true, true},
      {"an IME window", {ime}, false, true, true},
      {"a menu above a window", {menu, plain}, false, true, true},
      {"a window above a menu", {plain, menu}, false, true, true},
      {"a cloaked menu above a window", {cloakedMenu, plain}, true, true, true},
      {"a menu elsewhere above a window", {menuApart, plain}, true, true, true},
      {"cloaked, then a window", {cloaked, own, Other(9)}, true, true, true},
  };
  const LensStacking stackings[] = {LensStacking::Framed, LensStacking::HitTransparent,
                                    LensStacking::FullScreen};
  for (const Case& c : cases) {
    const bool expected[] = {c.Framed, c.HitTransparent, c.FullScreen};
    for (int s = 0; s < 3; ++s) {
      TopMostFight fight;
      EXPECT_EQ(ShouldClimbAbove(c.Above, stackings[s], fight, 1000), expected[s])
          << c.What << ", stacking " << s;
    }
  }
}

// A sequence of looks, every 100 ms, at one rival: each step says whether the rival covers
// the lens and whether the climb (when there is one) changed the order.
TEST(TopMostRules, BacksOffFromARivalThatKeepsTheTopOrThatTheSystemKeepsAbove) {
  struct Step {
    uint32_t AtMs;
    bool Covered;
    bool Climbs;
    bool OrderChanges = true;
  };
  struct Case {
    const char* What;
    std::vector<Step> Steps;
  };
  const Case cases[] = {
      {"covered once: one climb", {{100, true, true}, {200, false, false}, {300, false, false}}},
      {"reclaims three times in a short span: left above",
       {{100, true, true},
        {200, true, true},
        {300, true, true},
        {400, true, false},
        {500, true, false},
        {20000, true, false}}},
      {"the yield ends after its time: one more fight",
       {{100, true, true},
        {200, true, true},
        {300, true, true},
        {400, true, false},
        {400 + YieldMs, true, true}}},
      {"the yield ends when the rival goes",
       {{100, true, true},
        {200, true, true},
        {300, true, true},
        {400, true, false},
        {500, false, false},
        {600, true, true}}},
      {"reclaims spread out: always fought",
       {{100, true, true},
        {200, false, false},
        {100 + FightSpanMs, true, true},
        {200 + FightSpanMs, false, false},
        {100 + 2 * FightSpanMs, true, true},
        {100 + 3 * FightSpanMs, true, true}}},
      {"the order did not change: no retry",
       {{100, true, true, false}, {200, true, false}, {300, true, false}, {10000, true, false}}},
      {"won after a failed climb elsewhere",
       {{100, true, true, false}, {200, false, false}, {300, true, true}}},
  };
  for (const Case& c : cases) {
    TopMostFight fight;
    int i = 0;
    for (const Step& step : c.Steps) {
      std::vector<WindowAbove> above;
      if (step.Covered) above.push_back(Other(7));
      const bool climbs = ShouldClimbAbove(above, LensStacking::Framed, fight, step.AtMs);
      EXPECT_EQ(climbs, step.Climbs) << c.What << ", step " << i;
      if (climbs) NoteClimb(fight, step.OrderChanges, step.AtMs);
      ++i;
    }
  }
}

// Another window over the lens is a new fight: the count of the old rival does not carry.
TEST(TopMostRules, ANewRivalStartsAFreshCount) {
  TopMostFight fight;
  uint32_t now = 100;
  auto look = [&](uint64_t id) {
    const bool climbs = ShouldClimbAbove({Other(id)}, LensStacking::FullScreen, fight, now);
    if (climbs) NoteClimb(fight, true, now);
    now += 100;
    return climbs;
  };
  EXPECT_TRUE(look(1));
  EXPECT_TRUE(look(1));
  EXPECT_TRUE(look(2));
  EXPECT_TRUE(look(2));
  EXPECT_TRUE(look(2));
  EXPECT_FALSE(look(2)) << "the third reclaim of window 2";
  EXPECT_TRUE(look(3)) << "another window above it is fought";
}
