#include "shell/MainWindowLayout.h"

#include "core/QuotedString.h"
#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"


namespace {

using Kind = MenuItemLayout::Kind;

MenuItemLayout item(int32_t id, const std::string& label, bool enabled = true) {
    MenuItemLayout entry;
    entry.id = id;
    entry.label = label;
    entry.enabled = enabled;
    return entry;
}

MenuItemLayout check(int32_t id, const std::string& label, bool checked = false, bool translated = true) {
    MenuItemLayout entry = item(id, label);
    entry.kind = Kind::kCheck;
    entry.checked = checked;
    entry.translated = translated;
    return entry;
}

MenuItemLayout separator() {
    MenuItemLayout entry;
    entry.kind = Kind::kSeparator;
    return entry;
}

MenuItemLayout submenu(int32_t id, const std::string& label, const std::string& name,
                       std::vector<MenuItemLayout> items) {
    MenuItemLayout entry = item(id, label);
    entry.kind = Kind::kSubmenu;
    entry.submenuName = name;
    entry.submenu = std::move(items);
    return entry;
}

MenuLayout fileMenu() {
    // Register files, printing and scripts need a drive or a file: off until connected.
    MenuLayout menu{"File", "&File", true, {}};
    menu.items = {item(kMenuLoadRegisters, "&Load registers...\tAlt-L", false),
                  item(kMenuSaveRegisters, "&Save registers...\tAlt-S", false),
                  item(kMenuImportDriveFile, "Import register file (*.qvd)...", false),
                  separator(),
                  item(kMenuPrintRegisters, "&Print registers...\tAlt-P", false),
                  item(kMenuPrintSelection, "Print selection of registers...", false),
                  separator(),
                  item(kMenuExecuteScript, "Execute script", false),
                  item(kMenuExecuteCommandFile, "Execute command file...", false),
                  separator(),
                  item(kMenuExit, "E&xit\tAlt-X")};
    return menu;
}

MenuLayout communicationMenu(int32_t preferredBaudrate) {
    MenuLayout menu{"Communication", "Communication", true, {}};
    menu.items.push_back(check(kMenuOffline, "Offline\tAlt-O", true));
    menu.items.push_back(separator());
    for (int32_t port = 1; port <= kMenuComPortCount; ++port) {
        menu.items.push_back(check(kMenuCom1 + port - 1, stringPrintf("COM%d\tAlt-%d", int(port), int(port)), false, false));
    }
    menu.items.push_back(separator());
    menu.items.push_back(submenu(kMenuBaudrate, "Baudrate", "Baudrate",
                                 {check(kMenuBaud9600, "9600", preferredBaudrate == 9600, false),
                                  check(kMenuBaud115200, "115200", preferredBaudrate != 9600, false)}));
    menu.items.push_back(separator());
    menu.items.push_back(check(kMenuViewFile, "View File...\tAlt-V"));
    menu.items.push_back(separator());
    menu.items.push_back(item(kMenuSerialBoot, "Serial Boot", false));
    menu.items.push_back(item(kMenuParametersCAN, "ParametersCAN"));
    menu.items.push_back(check(kMenuConnectCAN, "ConnectCAN"));
    return menu;
}

std::vector<MenuItemLayout> manualItems(const MorvexSettings& settings, int32_t manualId) {
    std::vector<MenuItemLayout> items{item(manualId, "Manual\tF1")};
    if (settings.helpMenuFolderMode != 1) items.push_back(item(kMenuSelectManual, "Se&lect man..."));
    if (settings.helpMenuFolderMode != 0) items.push_back(item(kMenuFolderManual, "&Folder man..."));
    if (!settings.helpOnline.empty()) items.push_back(item(kMenuOnlineManual, "&Online man..."));
    return items;
}

MenuLayout helpMenu(const MorvexSettings& settings) {
    MenuLayout menu{"Help", "&Help", false, {}};
    if (settings.helpMenuMode == 1) {
        menu.items = manualItems(settings, kMenuManual);
        menu.items.push_back(separator());
    } else if (settings.helpMenuMode == 2) {
        menu.items.push_back(submenu(kMenuManuals, "Manuals", "Manual", manualItems(settings, kMenuManualInSubmenu)));
        menu.items.push_back(separator());
    } else {
        menu.items.push_back(item(kMenuManual, "Manual\tF1"));
    }
    menu.items.push_back(item(kMenuAbout, "&About..."));
    menu.items.push_back(item(kMenuInfo, "&Info..."));
    menu.items.push_back(separator());
    menu.items.push_back(item(kMenuChangeLanguage, "&Change Language..."));
    return menu;
}

}  // namespace

std::vector<MenuLayout> menuBarLayout(const MorvexSettings& settings, int32_t preferredBaudrate) {
    std::vector<MenuLayout> bar{fileMenu(), communicationMenu(preferredBaudrate), helpMenu(settings)};
    // Extras goes where "menuExtras=" puts it (1: first); its items come at run time.
    const int32_t place = settings.menuExtras;
    if (place > 0 && place <= int32_t(bar.size()) + 1) {
        bar.insert(bar.begin() + (place - 1), MenuLayout{"Extras", "Extras", true, {}});
    }
    return bar;
}

MenuCommandText parseMenuCommandText(const std::string& text) {
    QuotedString quoted(text);
    quoted.stripQuotes();
    std::string command = quoted.text;
    replaceAll(command, "\\n", "\n");
    replaceAll(command, "\\t", "\t");

    MenuCommandText parsed;
    std::vector<std::string> parts = splitQuoted(command, "->");
    if (parts.size() == 2) {
        parsed.hasMenuAndLabel = true;
        parsed.menuName = parts[0];
        parsed.label = parts[1];
    }
    int32_t number = 0;
    bool decimal = !command.empty() && command.find_first_not_of("0123456789+-") == std::string::npos;
    if (decimal && parseIntegerText(command, number)) parsed.number = number;
    return parsed;
}

std::string pageName(const std::string& entry) {
    if (entry.rfind("replace-", 0) == 0) return entry.substr(8);
    if (entry.rfind("condition", 0) == 0) {
        size_t dash = entry.find('-');
        return dash == std::string::npos ? entry : entry.substr(dash + 1);
    }
    return entry;
}

std::string guiLabel(const std::string& name) { return "GUI=" + pageName(name); }

PageOrder effectivePageOrder(const MorvexSettings& settings) {
    PageOrder order;
    order.text = settings.pageOrder;
    if (order.text.empty()) order.text = "Home,Settings,Logik,Position,Speed,BUS,Diagnose,Monitor,Oszilloskop";
    if (order.text == "defined") {
        order.defined = true;
        order.entries = settings.definedPageOrder;
        return order;
    }
    order.entries = splitQuoted(order.text, ",");
    return order;
}

std::optional<FixedPage> builtInPageOfKey(const std::string& key) {
    static const std::vector<std::pair<std::string, FixedPage>> keys = {
        {"feedback", kPageFeedback},  {"home", kPageHome},           {"start", kPageHome},
        {"settings", kPageSettings},  {"einstellungen", kPageSettings}, {"logic", kPageLogic},
        {"logik", kPageLogic},        {"position", kPagePosition},   {"speed", kPageSpeed},
        {"bus", kPageBus},            {"diagnostic", kPageDiagnose}, {"diagnose", kPageDiagnose},
        {"monitor", kPageMonitor},    {"oscilloscope", kPageOscilloscope},
        {"oszilloskop", kPageOscilloscope}};
    const std::string lower = asciiLowerCase(key);
    for (const auto& [name, page] : keys) {
        if (name == lower) return page;
    }
    return std::nullopt;
}
