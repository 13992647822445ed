// The menu command table: every command declared once with a handler, and the menu bar of
// every help variant built only from the table's commands, with their labels and the enabled
// state their rule gives before a connection.
#include "settings/MorvexSettings.h"
#include "shell/MainWindowLayout.h"
#include "shell/MenuCommands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Kind = MenuItemLayout::Kind;

TEST(MenuCommandsTest, EachIdIsDeclaredOnceAndEveryCommandHasAHandler) {
    std::set<int32_t> ids;
    for (const MenuCommand& command : menuCommands()) {
        SCOPED_TRACE("id " + std::to_string(command.id));
        EXPECT_TRUE(ids.insert(command.id).second) << "declared twice";
        EXPECT_TRUE(isMenuCommandId(command.id));
        EXPECT_LT(command.handler, MenuHandler::kCount);
        EXPECT_EQ(findMenuCommand(command.id), &command);
        // Only the submenu entries take no command; the Extras items get labels at run time.
        const bool submenu = command.id == kMenuBaudrate || command.id == kMenuManuals;
        EXPECT_EQ(command.handler == MenuHandler::kSubmenu, submenu);
        const bool extras = command.id >= kMenuExtrasFirst && command.id <= kMenuExtrasLast;
        EXPECT_EQ(command.label.empty(), extras);
    }
    // Every id a menu can carry, and nothing else: 25 was never a command.
    std::set<int32_t> expected;
    for (int32_t id = kMenuExit; id <= kMenuExtrasLast; ++id) {
        if (id != 25) expected.insert(id);
    }
    EXPECT_EQ(ids, expected);
    for (int32_t id : {0, 25, 41, -3}) EXPECT_EQ(findMenuCommand(id), nullptr) << id;
    EXPECT_EQ(menuLabel(25), "");
}

TEST(MenuCommandsTest, EnableRulesSplitTheCommandsTheConnectionSwitches) {
    const std::vector<int32_t> online = menuIdsEnabledBy(MenuEnable::kOnline);
    const std::vector<int32_t> offline = menuIdsEnabledBy(MenuEnable::kOffline);
    const std::vector<int32_t> idle = menuIdsEnabledBy(MenuEnable::kDriveIdle);
    EXPECT_EQ(online, (std::vector<int32_t>{kMenuSerialBoot, kMenuSaveRegisters, kMenuPrintRegisters,
                                            kMenuPrintSelection}));
    EXPECT_EQ(offline, (std::vector<int32_t>{kMenuBaud9600, kMenuBaud115200}));
    EXPECT_EQ(idle, (std::vector<int32_t>{kMenuLoadRegisters, kMenuExecuteScript, kMenuImportDriveFile,
                                          kMenuExecuteCommandFile}));
}

void checkItems(const std::vector<MenuItemLayout>& items, std::set<int32_t>& seen) {
    for (const MenuItemLayout& item : items) {
        if (item.kind == Kind::kSeparator) continue;
        SCOPED_TRACE("item " + std::to_string(item.id));
        const MenuCommand* command = findMenuCommand(item.id);
        ASSERT_NE(command, nullptr) << "a menu item outside the command table";
        seen.insert(item.id);
        EXPECT_EQ(item.label, command->label);
        EXPECT_EQ(item.enabled, enabledAtStart(*command));
        EXPECT_EQ(item.kind == Kind::kSubmenu, command->handler == MenuHandler::kSubmenu);
        checkItems(item.submenu, seen);
    }
}

TEST(MenuCommandsTest, EveryMenuBarIsBuiltFromTheTable) {
    std::set<int32_t> seen;
    for (int32_t mode : {0, 1, 2}) {
        for (int32_t folderMode : {0, 1, 2}) {
            for (const char* online : {"", "https://x"}) {
                MorvexSettings settings;
                settings.helpMenuMode = mode;
                settings.helpMenuFolderMode = folderMode;
                settings.helpOnline = online;
                settings.menuExtras = 1;
                SCOPED_TRACE("help mode " + std::to_string(mode) + " folder " + std::to_string(folderMode));
                for (const MenuLayout& menu : menuBarLayout(settings, 115200)) checkItems(menu.items, seen);
            }
        }
    }
    // Every command but the Extras items (added at run time) is in some menu bar.
    for (const MenuCommand& command : menuCommands()) {
        if (command.handler == MenuHandler::kExtras) continue;
        EXPECT_TRUE(seen.count(command.id)) << command.id;
    }
}

}  // namespace
