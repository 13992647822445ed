/*
 * Holds the table of menu commands and answers questions about it by id or by enabling rule. The
 * table is built and sorted by id on first use and never changes afterwards, so the pointers and
 * references handed out stay valid while the program runs normally. Lookup by id is a binary
 * search and depends on that sorting; the id lists per rule are drawn from the same table and
 * inherit its order.
 */
#include "shell/MenuCommands.h"

#include "core/TextFunctions.h"

#include <algorithm>
#include <array>

namespace {

using Enable = MenuEnable;
using Handler = MenuHandler;

std::vector<MenuCommand> buildCommands() {
    std::vector<MenuCommand> commands = {
        {kMenuExit, "E&xit\tAlt-X", Enable::kAlways, Handler::kExit},
        {kMenuAbout, "&About...", Enable::kAlways, Handler::kAbout},
        {kMenuOffline, "Offline\tAlt-O", Enable::kAlways, Handler::kConnection},
    };
    for (int32_t port = 1; port <= kMenuComPortCount; ++port) {
        // Port 3 becomes id 6 with the label "COM3", a tab and "Alt-3".
        commands.push_back({kMenuCom1 + port - 1, stringPrintf("COM%d\tAlt-%d", int(port), int(port)), Enable::kAlways,
                            Handler::kConnection});
    }
    const std::vector<MenuCommand> rest = {
        {kMenuViewFile, "View File...\tAlt-V", Enable::kAlways, Handler::kViewFile},
        {kMenuSerialBoot, "Serial Boot", Enable::kOnline, Handler::kSerialBoot},
        {kMenuLoadRegisters, "&Load registers...\tAlt-L", Enable::kDriveIdle, Handler::kLoadRegisters},
        {kMenuSaveRegisters, "&Save registers...\tAlt-S", Enable::kOnline, Handler::kSaveRegisters},
        {kMenuPrintRegisters, "&Print registers...\tAlt-P", Enable::kOnline, Handler::kPrintRegisters},
        {kMenuPrintSelection, "Print selection of registers...", Enable::kOnline, Handler::kPrintRegisters},
        {kMenuChangeLanguage, "&Change Language...", Enable::kAlways, Handler::kChangeLanguage},
        {kMenuManual, "Manual\tF1", Enable::kAlways, Handler::kManual},
        {kMenuExecuteScript, "Execute script", Enable::kDriveIdle, Handler::kExecuteScript},
        {kMenuImportDriveFile, "Import register file (*.qvd)...", Enable::kDriveIdle, Handler::kImportDriveFile},
        {kMenuBaudrate, "Baudrate", Enable::kAlways, Handler::kSubmenu},
        {kMenuBaud9600, "9600", Enable::kOffline, Handler::kBaudrate},
        {kMenuBaud115200, "115200", Enable::kOffline, Handler::kBaudrate},
        {kMenuInfo, "&Info...", Enable::kAlways, Handler::kInfo},
        {kMenuParametersCAN, "ParametersCAN", Enable::kAlways, Handler::kParametersCAN},
        {kMenuConnectCAN, "ConnectCAN", Enable::kAlways, Handler::kConnection},
        {kMenuExecuteCommandFile, "Execute command file...", Enable::kDriveIdle, Handler::kExecuteCommandFile},
        {kMenuManuals, "Manuals", Enable::kAlways, Handler::kSubmenu},
        {kMenuManualInSubmenu, "Manual\tF1", Enable::kAlways, Handler::kManual},
        {kMenuSelectManual, "Se&lect man...", Enable::kAlways, Handler::kSelectManual},
        {kMenuFolderManual, "&Folder man...", Enable::kAlways, Handler::kFolderManual},
        {kMenuOnlineManual, "&Online man...", Enable::kAlways, Handler::kOnlineManual},
    };
    commands.insert(commands.end(), rest.begin(), rest.end());
    // Reserves the six ids 35 to 40 with empty labels, so that a lookup finds a command and its
    // handler for them before any label is known.
    for (int32_t id = kMenuExtrasFirst; id <= kMenuExtrasLast; ++id) {
        commands.push_back({id, "", Enable::kAlways, Handler::kExtras});
    }
    // findMenuCommand needs rising ids; sorting here lets entries be written in any order above.
    // Ids must be unique: of two equal ones the search would return only one, and the sort does
    // not promise which.
    std::sort(commands.begin(), commands.end(),
              [](const MenuCommand& a, const MenuCommand& b) { return a.id < b.id; });
    return commands;
}

}  // namespace

const std::vector<MenuCommand>& menuCommands() {
    static const std::vector<MenuCommand> commands = buildCommands();
    return commands;
}

const MenuCommand* findMenuCommand(int32_t id) {
    const std::vector<MenuCommand>& commands = menuCommands();
    // Finds the first id that is not below the wanted one, which may be a different command:
    // asking for 25 lands on 26. The comparison in the return turns that into nullptr.
    auto found = std::lower_bound(commands.begin(), commands.end(), id,
                                  [](const MenuCommand& command, int32_t wanted) { return command.id < wanted; });
    return found != commands.end() && found->id == id ? &*found : nullptr;
}

const std::string& menuLabel(int32_t id) {
    // Static because the function returns a reference, which must outlive the call for an unknown
    // id too.
    static const std::string none;
    const MenuCommand* command = findMenuCommand(id);
    return command != nullptr ? command->label : none;
}

const std::vector<int32_t>& menuIdsEnabledBy(MenuEnable rule) {
    // The read-only cycle asks every time: made once.
    static const std::array<std::vector<int32_t>, 4> byRule = [] {
        // One list for each MenuEnable value, indexed by its number. A fifth rule needs a larger
        // array, since this indexing is unchecked; the at() below throws for a value out of range.
        std::array<std::vector<int32_t>, 4> ids;
        for (const MenuCommand& command : menuCommands()) ids[size_t(command.enable)].push_back(command.id);
        return ids;
    }();
    return byRule.at(size_t(rule));
}

// Nothing is connected at start, so kOffline commands such as the baud rates can be chosen, while
// kOnline and kDriveIdle ones cannot.
bool enabledAtStart(const MenuCommand& command) {
    return command.enable == MenuEnable::kAlways || command.enable == MenuEnable::kOffline;
}
