#include "shell/menus.h"

#include <windows.h>

#include "shell/show_transform.h"
#include "rules/command_table.h"
#include "rules/menu_tree.h"
#include "shell/shell_state.h"
#include "transform/custom_transform.h"
#include "transform/lens_transform.h"
#include "transform/transform_settings.h"

namespace {

// Where the main menu holds the Other Colour Effects submenu: a submenu item has no
// identifier, so its mark goes by position.
int32_t OtherEffectsPosition = -1;

int32_t CustomCount() { return static_cast<int32_t>(Session().CustomTransforms.size()); }

void Check(HMENU menu, CheckMark mark, bool checked) {
  if (menu == nullptr) return;
  CheckMenuItem(menu, static_cast<UINT>(CommandIdOfMark(mark, CustomCount())),
                MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

MenuTreeInputs CurrentInputs() {
  MenuTreeInputs in;
  const TransformSessionRecord& session = Session();
  for (const CustomTransform& entry : session.CustomTransforms)
    in.CustomNames.push_back(entry.Name);
  in.TritanEnabled = session.Settings.TritanEnabled;
  in.ShowSimulationOption = session.Settings.ShowSimulationOption;
  in.VersionText = ShellState.VersionText;
  return in;
}

// DestroyMenu also destroys every submenu still attached, and the Simulation Option
// submenu is attached only with the s letter; so each menu lets go of its submenus
// (RemoveMenu keeps them) and every handle is destroyed exactly once, in any order.
void DestroyOne(HMENU& menu) {
  if (menu == nullptr) return;
  for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
    if (GetSubMenu(menu, i) != nullptr) RemoveMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
  }
  DestroyMenu(menu);
  menu = nullptr;
}

// Replaces the menu with a new one filled from the tree.
HMENU Build(MenuName menu, const MenuTreeInputs& in) {
  HMENU& handle = MenuHandle(menu);
  DestroyOne(handle);
  handle = CreatePopupMenu();
  for (const MenuItem& item : MenuItems(menu, in)) {
    switch (item.Kind) {
      case MenuItemKind::Command:
        AppendMenuA(handle, MF_STRING, static_cast<UINT_PTR>(item.Id), item.Text.c_str());
        break;
      case MenuItemKind::Heading:
        AppendMenuA(handle, MF_STRING | MF_GRAYED, static_cast<UINT_PTR>(item.Id),
                    item.Text.c_str());
        break;
      case MenuItemKind::Separator:
        AppendMenuA(handle, MF_SEPARATOR, 0, nullptr);
        break;
      case MenuItemKind::Submenu:
        AppendMenuA(handle, MF_POPUP, reinterpret_cast<UINT_PTR>(MenuHandle(item.Submenu)),
                    item.Text.c_str());
        break;
    }
  }
  return handle;
}

}  // namespace

HMENU& MenuHandle(MenuName menu) {
  MenuHandles& m = ShellState.Menus;
  switch (menu) {
    case MenuName::ColorFilterMenu:
      return m.ColorFilterMenu;
    case MenuName::ColorSwapMenu:
      return m.ColorSwapMenu;
    case MenuName::SimulationOptionMenu:
      return m.SimulationOptionMenu;
    case MenuName::OtherEffectsMenu:
      return m.OtherEffectsMenu;
    case MenuName::HelpMenu:
      return m.HelpMenu;
    case MenuName::ViewOptionsMenu:
      return m.ViewOptionsMenu;
    case MenuName::ColorSpaceMenu:
      return m.ColorSpaceMenu;
    case MenuName::MainMenu:
      break;
  }
  return m.MainMenu;
}

void BuildSubmenus() {
  const MenuTreeInputs in = CurrentInputs();
  for (MenuName menu : SubmenuBuildOrder) {
    Build(menu, in);
  }
  Check(ShellState.Menus.SimulationOptionMenu, CheckMark::MethodJudd, true);
}

void BuildMainMenu() {
  const MenuTreeInputs in = CurrentInputs();
  HMENU main = Build(MenuName::MainMenu, in);
  OtherEffectsPosition =
      SubmenuItemPosition(MenuItems(MenuName::MainMenu, in), MenuName::OtherEffectsMenu);
  Check(main, CheckMark::Protan, true);
}

void ShowCheckMarks(const LensTransform& transform) {
  for (int32_t m = 0; m < CheckMarkCount; ++m) {
    const CheckMark mark = static_cast<CheckMark>(m);
    const bool checked = HasMark(transform, mark);
    if (mark == CheckMark::OtherEffects) {
      if (ShellState.Menus.MainMenu != nullptr && OtherEffectsPosition >= 0) {
        CheckMenuItem(ShellState.Menus.MainMenu, static_cast<UINT>(OtherEffectsPosition),
                      MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
      }
    } else {
      Check(IsMethodMark(mark) ? ShellState.Menus.SimulationOptionMenu : ShellState.Menus.MainMenu,
            mark, checked);
    }
  }
}

void ShowMainMenu(HWND owner, POINT screen) {
  TrackPopupMenu(ShellState.Menus.MainMenu, 0, screen.x, screen.y, 0, owner, nullptr);
}

void ShowContextMenu(HWND owner, LPARAM lParam) {
  POINT p = {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  if (lParam == -1) {
    // From the keyboard: no pointer to open it at, so at the lens's centre.
    const HWND lens = ShellState.MainWindow != nullptr ? ShellState.MainWindow : owner;
    RECT r = {0, 0, 0, 0};
    GetWindowRect(lens, &r);
    p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  ShowMainMenu(owner, p);
}

void DestroyMenus() {
  DestroyOne(ShellState.Menus.MainMenu);
  for (MenuName menu : SubmenuBuildOrder) DestroyOne(MenuHandle(menu));
}
