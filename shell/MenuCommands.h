#pragma once
// The main window's menu commands, declared once: each command's id, its label as written,
// when it is enabled and which handler takes it. The menu bar (MainWindowLayout) takes the
// labels and the enabled states at start from here, the connection control enables and
// disables by the rules, and the main window binds every command to its handler in one loop
// (shell/wx/MyFrame).

#include <cstdint>
#include <string>
#include <vector>

// Command ids of the menus; the toolkit's exit id shares the handler of kMenuExit. Menu
// commands queued by number ("menuSelect=", command files) use these numbers.
enum MenuId : int32_t {
    kMenuExit = 1,
    kMenuAbout = 2,
    kMenuOffline = 3,
    kMenuCom1 = 4,  // COM1..COM8: 4..11
    kMenuCom8 = 11,
    kMenuViewFile = 12,
    kMenuSerialBoot = 13,
    kMenuLoadRegisters = 14,
    kMenuSaveRegisters = 15,
    kMenuPrintRegisters = 16,
    kMenuPrintSelection = 17,
    kMenuChangeLanguage = 18,
    kMenuManual = 19,
    kMenuExecuteScript = 20,
    kMenuImportDriveFile = 21,
    kMenuBaudrate = 22,
    kMenuBaud9600 = 23,
    kMenuBaud115200 = 24,
    kMenuInfo = 26,
    kMenuParametersCAN = 27,
    kMenuConnectCAN = 28,
    kMenuExecuteCommandFile = 29,
    kMenuManuals = 30,
    kMenuManualInSubmenu = 31,
    kMenuSelectManual = 32,
    kMenuFolderManual = 33,
    kMenuOnlineManual = 34,
    kMenuExtrasFirst = 35,
    kMenuExtrasLast = 40,
};
inline constexpr int32_t kMenuComPortCount = 8;

// When a command can be chosen.
enum class MenuEnable : uint8_t {
    kAlways,
    kOnline,     // a drive or a shown file is connected
    kOffline,    // nothing is connected (the baud rate applies to the next connection)
    kDriveIdle,  // connected and idle: the read-only cycle enables these, a transfer disables them
};

// Who takes a command. The main window binds each handler to one function.
enum class MenuHandler : uint8_t {
    kSubmenu,  // the entry that opens a submenu: no command of its own
    kExit,
    kConnection,  // Offline, COM1..COM8, ConnectCAN
    kBaudrate,
    kSerialBoot,
    kViewFile,
    kLoadRegisters,
    kSaveRegisters,
    kImportDriveFile,
    kPrintRegisters,  // both printing commands; the id says all or a selection
    kExecuteScript,
    kExecuteCommandFile,
    kParametersCAN,
    kManual,
    kSelectManual,
    kFolderManual,
    kOnlineManual,
    kAbout,
    kInfo,
    kChangeLanguage,
    kExtras,  // the Extras items; their labels and actions come from the scripts at run time
    kCount
};

struct MenuCommand {
    int32_t id = 0;
    std::string label;  // as written (translated when shown, unless the layout says not)
    MenuEnable enable = MenuEnable::kAlways;
    MenuHandler handler = MenuHandler::kSubmenu;
};

// Every menu command, in id order.
const std::vector<MenuCommand>& menuCommands();
// The command of `id`, or nullptr.
const MenuCommand* findMenuCommand(int32_t id);
// The label as written of `id` (empty for an unknown id).
const std::string& menuLabel(int32_t id);
// The ids whose enabling follows `rule`, in id order.
const std::vector<int32_t>& menuIdsEnabledBy(MenuEnable rule);
// Whether the command can be chosen before any connection.
bool enabledAtStart(const MenuCommand& command);
// Menu commands queued by number must lie in the menus' id range (an id without a command
// does nothing).
inline bool isMenuCommandId(int32_t id) { return id >= 1 && id <= kMenuExtrasLast; }
