#pragma once
// What the main window shows, decided without a window: the menu bar (which commands of the
// command table each menu holds, in which order, their kinds and check marks for the
// settings at hand), the menu names
// that menu commands are chosen by, the reading of a menu command text ("Help->&About..."
// or a number), the page names of the page order and the built-in page an order entry
// names. The main window (shell/wx/MyFrame) builds its toolkit menus and notebook from it.

#include "settings/MorvexSettings.h"
#include "shell/MenuCommands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MenuItemLayout {
    enum class Kind { kNormal, kCheck, kSeparator, kSubmenu };
    Kind kind = Kind::kNormal;
    int32_t id = 0;
    std::string label;        // as written; translated unless `translated` is false
    bool translated = true;   // port names and baud rates keep their labels in every language
    bool checked = false;
    bool enabled = true;
    std::string submenuName;  // the name menuByName finds the submenu by
    std::vector<MenuItemLayout> submenu;
};

struct MenuLayout {
    std::string name;   // "File", "Communication", "Help", "Extras"
    std::string title;  // as written; translated
    bool tearOff = false;
    std::vector<MenuItemLayout> items;
};

// The menu bar in its order. `preferredBaudrate` decides which baud rate carries the mark.
std::vector<MenuLayout> menuBarLayout(const MorvexSettings& settings, int32_t preferredBaudrate);

// A menu command as a text: "Menu->Item label" (the menu by its name, the item by its
// label before translation), or a decimal id. Quotes around the whole text go, and the
// two-character sequences backslash-n and backslash-t become a line break and a tab.
struct MenuCommandText {
    bool hasMenuAndLabel = false;
    std::string menuName;
    std::string label;
    std::optional<int32_t> number;  // the whole text as a decimal number
};
MenuCommandText parseMenuCommandText(const std::string& text);

// The page name of a page-order entry or described page: "replace-X" gives X, "conditionN-X"
// gives X (the entry as it stands when it has no "-"), anything else stays.
std::string pageName(const std::string& entry);
// "GUI=" followed by pageName(name): the key a tab title is translated from.
std::string guiLabel(const std::string& name);

// The page order the notebook is built in: "pageOrder=", the built-in order when it is
// empty, the defined order (names of the "GUI=" lines) for "defined".
struct PageOrder {
    std::string text;   // as logged after "using pageOrder="
    bool defined = false;
    std::vector<std::string> entries;
};
PageOrder effectivePageOrder(const MorvexSettings& settings);

// The built-in page a lower-case order key names, kPageFeedback for "feedback" (which adds
// nothing), or nullopt for any other key (a described page, or nothing).
std::optional<FixedPage> builtInPageOfKey(const std::string& key);
