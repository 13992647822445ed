/*
 * Describes the menu bar as plain data and interprets the texts that name menu commands and
 * notebook pages. Small builders make single entries, with labels and enabled states looked up by
 * id in the command table; the menu functions string them together, and menuBarLayout assembles
 * the menus and places Extras among them. The remaining functions work on text alone: they take a
 * menu command apart, reduce order entries to page names and match keys to built-in pages. Apart
 * from the constant key table, nothing is stored, so a changed setting shows only in a layout
 * asked for afresh.
 */
#include "shell/MainWindowLayout.h"

#include "core/QuotedString.h"
#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"


namespace {

using Kind = MenuItemLayout::Kind;

// Labels and the enabled state before any connection come from the command table.
MenuItemLayout item(int32_t id) {
    MenuItemLayout entry;
    entry.id = id;
    entry.label = menuLabel(id);
    const MenuCommand* command = findMenuCommand(id);
    // An id missing from the command table gives an enabled entry with an empty label.
    entry.enabled = command == nullptr || enabledAtStart(*command);
    return entry;
}

// Pass `translated` as false for labels that must read the same in every language.
MenuItemLayout check(int32_t id, bool checked = false, bool translated = true) {
    MenuItemLayout entry = item(id);
    entry.kind = Kind::kCheck;
    entry.checked = checked;
    entry.translated = translated;
    return entry;
}

// Does not go through item(): a separator keeps id 0, which belongs to no command.
MenuItemLayout separator() {
    MenuItemLayout entry;
    entry.kind = Kind::kSeparator;
    return entry;
}

// The name and the label are independent: the manuals submenu is labelled "Manuals" by the command
// table but goes by the name "Manual".
MenuItemLayout submenu(int32_t id, const std::string& name, std::vector<MenuItemLayout> items) {
    MenuItemLayout entry = item(id);
    entry.kind = Kind::kSubmenu;
    entry.submenuName = name;
    entry.submenu = std::move(items);
    return entry;
}

MenuLayout fileMenu() {
    // Register files, printing and scripts need a drive or a file: off until connected.
    MenuLayout menu{"File", "&File", true, {}};
    menu.items = {item(kMenuLoadRegisters),
                  item(kMenuSaveRegisters),
                  item(kMenuImportDriveFile),
                  separator(),
                  item(kMenuPrintRegisters),
                  item(kMenuPrintSelection),
                  separator(),
                  item(kMenuExecuteScript),
                  item(kMenuExecuteCommandFile),
                  separator(),
                  item(kMenuExit)};
    return menu;
}

MenuLayout communicationMenu(int32_t preferredBaudrate) {
    MenuLayout menu{"Communication", "Communication", true, {}};
    menu.items.push_back(check(kMenuOffline, true));
    menu.items.push_back(separator());
    for (int32_t port = 1; port <= kMenuComPortCount; ++port) {
        // Relies on the port ids being consecutive: port 3 gives 4 + 3 - 1 = 6. An id inserted
        // between them would shift the entries after it.
        menu.items.push_back(check(kMenuCom1 + port - 1, false, false));
    }
    menu.items.push_back(separator());
    // Exactly one rate carries the mark: any value other than 9600, 0 included, marks 115200.
    menu.items.push_back(submenu(kMenuBaudrate, "Baudrate",
                                 {check(kMenuBaud9600, preferredBaudrate == 9600, false),
                                  check(kMenuBaud115200, preferredBaudrate != 9600, false)}));
    menu.items.push_back(separator());
    menu.items.push_back(check(kMenuViewFile));
    menu.items.push_back(separator());
    menu.items.push_back(item(kMenuSerialBoot));
    menu.items.push_back(item(kMenuParametersCAN));
    menu.items.push_back(check(kMenuConnectCAN));
    return menu;
}

// The caller passes the id of the first entry because the manual has one id directly in the Help
// menu and another in the submenu. The two mode tests are independent: mode 0 adds only the
// selection, mode 1 only the folder, any other value both.
std::vector<MenuItemLayout> manualItems(const MorvexSettings& settings, int32_t manualId) {
    std::vector<MenuItemLayout> items{item(manualId)};
    if (settings.helpMenuFolderMode != 1) items.push_back(item(kMenuSelectManual));
    if (settings.helpMenuFolderMode != 0) items.push_back(item(kMenuFolderManual));
    if (!settings.helpOnline.empty()) items.push_back(item(kMenuOnlineManual));
    return items;
}

MenuLayout helpMenu(const MorvexSettings& settings) {
    MenuLayout menu{"Help", "&Help", false, {}};
    // Mode 1 puts the manual entries straight into the menu, mode 2 into a submenu; any other
    // value leaves the single manual entry, without the online one even when "helpOnline" is set.
    if (settings.helpMenuMode == 1) {
        menu.items = manualItems(settings, kMenuManual);
        menu.items.push_back(separator());
    } else if (settings.helpMenuMode == 2) {
        menu.items.push_back(submenu(kMenuManuals, "Manual", manualItems(settings, kMenuManualInSubmenu)));
        menu.items.push_back(separator());
    } else {
        menu.items.push_back(item(kMenuManual));
    }
    menu.items.push_back(item(kMenuAbout));
    menu.items.push_back(item(kMenuInfo));
    menu.items.push_back(separator());
    menu.items.push_back(item(kMenuChangeLanguage));
    return menu;
}

}  // namespace

std::vector<MenuLayout> menuBarLayout(const MorvexSettings& settings, int32_t preferredBaudrate) {
    std::vector<MenuLayout> bar{fileMenu(), communicationMenu(preferredBaudrate), helpMenu(settings)};
    // Extras goes where "menuExtras=" puts it (1: first); its items come at run time.
    const int32_t place = settings.menuExtras;
    // Three menus are in the bar here, so 1 to 4 are accepted: 2 puts Extras between File and
    // Communication, 4 after Help. Any other value leaves it out.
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
    // Only a split into exactly two parts names a menu and an item; otherwise both texts stay
    // empty and the flag false.
    std::vector<std::string> parts = splitQuoted(command, "->");
    if (parts.size() == 2) {
        parsed.hasMenuAndLabel = true;
        parsed.menuName = parts[0];
        parsed.label = parts[1];
    }
    int32_t number = 0;
    // The character test keeps a text such as "0x1A" from the parser. It does not check where the
    // signs stand, so the parser's own result decides as well.
    bool decimal = !command.empty() && command.find_first_not_of("0123456789+-") == std::string::npos;
    if (decimal && parseIntegerText(command, number)) parsed.number = number;
    return parsed;
}

std::string pageName(const std::string& entry) {
    // 8 is the length of "replace-".
    if (entry.rfind("replace-", 0) == 0) return entry.substr(8);
    if (entry.rfind("condition", 0) == 0) {
        // Cuts at the first dash, so a page name may hold dashes itself: "condition2-A-B" gives
        // "A-B".
        size_t dash = entry.find('-');
        return dash == std::string::npos ? entry : entry.substr(dash + 1);
    }
    return entry;
}

std::string guiLabel(const std::string& name) { return "GUI=" + pageName(name); }

PageOrder effectivePageOrder(const MorvexSettings& settings) {
    PageOrder order;
    order.text = settings.pageOrder;
    // The default goes into `text` too, so the logged order is the one in use.
    if (order.text.empty()) order.text = "Home,Settings,Logik,Position,Speed,BUS,Diagnose,Monitor,Oszilloskop";
    // The defined entries are taken over as a finished list, without splitting, while `text` stays
    // "defined".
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
    // Lowering the key here lets "Home" from the default order match "home"; the names in the
    // table must therefore stay in lower case.
    const std::string lower = asciiLowerCase(key);
    for (const auto& [name, page] : keys) {
        if (name == lower) return page;
    }
    return std::nullopt;
}
