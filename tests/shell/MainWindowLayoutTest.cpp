// What the main window shows, decided without a window: the menus for the settings at hand,
// menu command texts, page names and the page order.
#include "settings/MorvexSettings.h"
#include "shell/MainWindowLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = MenuItemLayout::Kind;

// "id" for items, "-" for separators, "id>" for submenus, in menu order.
std::string itemIds(const std::vector<MenuItemLayout>& items) {
    // Writes one level: a submenu appears as its id and ">", and its own items need a second call
    // on item.submenu.
    std::string text;
    for (const MenuItemLayout& item : items) {
        if (!text.empty()) text += " ";
        if (item.kind == Kind::kSeparator) text += "-";
        else text += std::to_string(item.id) + (item.kind == Kind::kSubmenu ? ">" : "");
    }
    return text;
}

// The names are joined in bar order, so one string comparison checks both which menus exist and
// where they stand.
std::string menuNames(const std::vector<MenuLayout>& bar) {
    std::string text;
    for (const MenuLayout& menu : bar) text += (text.empty() ? "" : ",") + menu.name;
    return text;
}

// The pointer leads into bar and is valid as long as that vector lives unchanged; a name that is
// not there gives nullptr.
const MenuLayout* findMenu(const std::vector<MenuLayout>& bar, const std::string& name) {
    for (const MenuLayout& menu : bar) {
        if (menu.name == name) return &menu;
    }
    return nullptr;
}

TEST(MenuLayoutTest, DefaultMenusHaveTheirIdsStatesAndUntranslatedPortItems) {
    MorvexSettings settings;
    const std::vector<MenuLayout> bar = menuBarLayout(settings, 9600);
    EXPECT_EQ(menuNames(bar), "File,Communication,Help");

    const MenuLayout& file = bar[0];
    EXPECT_EQ(file.title, "&File");
    EXPECT_EQ(itemIds(file.items), "14 15 21 - 16 17 - 20 29 - 1");
    // With default settings Exit is the one enabled entry; separators are skipped because they
    // carry no command.
    for (const MenuItemLayout& item : file.items) {
        if (item.kind == Kind::kSeparator) continue;
        EXPECT_EQ(item.enabled, item.id == kMenuExit) << item.label;
    }
    // The tab divides the label from the shortcut text shown beside it.
    EXPECT_EQ(file.items.back().label, "E&xit\tAlt-X");

    const MenuLayout& com = bar[1];
    // The indexes below count separators too: 0 is Offline, 2 to 9 are COM1 to COM8, 11 is the
    // baud rate submenu and 15 is Serial Boot. A new entry or separator shifts those after it.
    EXPECT_EQ(itemIds(com.items), "3 - 4 5 6 7 8 9 10 11 - 22> - 12 - 13 27 28");
    EXPECT_TRUE(com.items[0].checked);
    EXPECT_EQ(com.items[0].label, "Offline\tAlt-O");
    EXPECT_EQ(com.items[2].label, "COM1\tAlt-1");
    // Port names are flagged to stay as they are in every language, as are the baud rates below.
    EXPECT_FALSE(com.items[2].translated);
    EXPECT_EQ(com.items[9].label, "COM8\tAlt-8");
    const MenuItemLayout& baud = com.items[11];
    EXPECT_EQ(baud.submenuName, "Baudrate");
    ASSERT_EQ(baud.submenu.size(), 2u);
    EXPECT_TRUE(baud.submenu[0].checked);   // 9600 preferred
    EXPECT_FALSE(baud.submenu[1].checked);
    EXPECT_FALSE(baud.submenu[0].translated);
    EXPECT_FALSE(com.items[15].enabled);    // Serial Boot
    EXPECT_EQ(com.items[15].id, kMenuSerialBoot);

    EXPECT_EQ(itemIds(bar[2].items), "19 2 26 - 18");
}

TEST(MenuLayoutTest, PreferredBaudRateCarriesTheMark) {
    MorvexSettings settings;
    const std::vector<MenuLayout> bar = menuBarLayout(settings, 115200);
    const MenuLayout& com = bar[1];
    // The same two entries as with 9600, with the mark moved from the first to the second.
    EXPECT_FALSE(com.items[11].submenu[0].checked);
    EXPECT_TRUE(com.items[11].submenu[1].checked);
}

TEST(MenuLayoutTest, HelpMenuVariants) {
    struct Case {
        int32_t mode;
        int32_t folderMode;
        std::string online;
        std::string help;     // the Help menu's ids
        std::string manuals;  // the Manuals submenu's ids, when there is one
    };
    // Mode 1 puts the manual entries straight into the Help menu, mode 2 puts them into submenu 30
    // behind entry 31, and modes 0 and 7 leave them out whatever the other settings say. Folder
    // mode 0 gives entry 32, 1 gives 33 and 2 gives both; a non-empty online text adds 34. So mode
    // 2 with folder mode 1 and no online text gives "31 33".
    const std::vector<Case> cases = {
        {0, 0, "", "19 2 26 - 18", ""},
        {0, 2, "https://x", "19 2 26 - 18", ""},
        {1, 0, "", "19 32 - 2 26 - 18", ""},
        {1, 1, "", "19 33 - 2 26 - 18", ""},
        {1, 2, "", "19 32 33 - 2 26 - 18", ""},
        {1, 0, "https://x", "19 32 34 - 2 26 - 18", ""},
        {2, 2, "https://x", "30> - 2 26 - 18", "31 32 33 34"},
        {2, 1, "", "30> - 2 26 - 18", "31 33"},
        {7, 2, "https://x", "19 2 26 - 18", ""},
    };
    for (const Case& c : cases) {
        MorvexSettings settings;
        settings.helpMenuMode = c.mode;
        settings.helpMenuFolderMode = c.folderMode;
        settings.helpOnline = c.online;
        const std::vector<MenuLayout> bar = menuBarLayout(settings, 9600);
        // Help is the last menu here because the default settings add no Extras menu behind it.
        const MenuLayout& help = bar.back();
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " folder " + std::to_string(c.folderMode) + " online " + c.online);
        EXPECT_EQ(itemIds(help.items), c.help);
        // An empty manuals text means that the first entry is an ordinary item with no submenu to
        // check.
        if (!c.manuals.empty()) {
            EXPECT_EQ(help.items[0].submenuName, "Manual");
            EXPECT_EQ(itemIds(help.items[0].submenu), c.manuals);
        }
    }
}

TEST(MenuLayoutTest, ExtrasMenuPlace) {
    // The place counts from 1 in the finished bar: 3 puts Extras before Help, and 4 puts it behind
    // the three other menus. Values outside 1 to 4 give no Extras menu.
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, "File,Communication,Help"},
        {-1, "File,Communication,Help"},
        {1, "Extras,File,Communication,Help"},
        {3, "File,Communication,Extras,Help"},
        {4, "File,Communication,Help,Extras"},
        {5, "File,Communication,Help"},
    };
    for (const auto& [place, names] : cases) {
        MorvexSettings settings;
        settings.menuExtras = place;
        const std::vector<MenuLayout> bar = menuBarLayout(settings, 9600);
        EXPECT_EQ(menuNames(bar), names) << "menuExtras=" << place;
        // The menu is placed in the bar without items; cases that have no Extras menu skip this
        // check.
        if (const MenuLayout* extras = findMenu(bar, "Extras")) {
            EXPECT_TRUE(extras->items.empty());
        }
    }
}

TEST(MenuCommandTextTest, MenuAndLabelOrNumber) {
    struct Case {
        std::string text;
        bool menu;
        std::string menuName;
        std::string label;
        int32_t number;  // -1: none
    };
    // Surrounding single or double quotes are removed, and a backslash followed by t becomes a
    // real tab. Two arrows make the text invalid, and a number must fill the whole text, so "2x"
    // gives none.
    const std::vector<Case> cases = {
        {"Help->&About...", true, "Help", "&About...", -1},
        {"\"File->&Load registers...\\tAlt-L\"", true, "File", "&Load registers...\tAlt-L", -1},
        {"'Communication->Offline\\tAlt-O'", true, "Communication", "Offline\tAlt-O", -1},
        {"26", false, "", "", 26},
        {"41", false, "", "", 41},
        {"2x", false, "", "", -1},
        {"File->Exit->Now", false, "", "", -1},
        {"", false, "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MenuCommandText parsed = parseMenuCommandText(c.text);
        EXPECT_EQ(parsed.hasMenuAndLabel, c.menu);
        EXPECT_EQ(parsed.menuName, c.menuName);
        EXPECT_EQ(parsed.label, c.label);
        // A missing number is turned into the table's -1, so the parser's optional result can be
        // compared with a plain value.
        EXPECT_EQ(parsed.number.value_or(-1), c.number);
    }
    // The parser accepts 41 above as a number; whether it names a menu command is decided
    // separately here, and 40 still does while 41 does not.
    EXPECT_TRUE(isMenuCommandId(40));
    EXPECT_FALSE(isMenuCommandId(41));
    EXPECT_FALSE(isMenuCommandId(0));
}

TEST(PageNamesTest, EntriesGiveTheirPageNames) {
    // Just the leading "replace-" or numbered condition mark is cut, so later dashes stay:
    // "condition2-Drive-A" gives "Drive-A". "conditional" merely resembles a mark and is kept, and
    // a bare "replace-" leaves an empty name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"replace-Home", "Home"},     {"condition1-Drive", "Drive"}, {"condition2-Drive-A", "Drive-A"},
        {"conditional", "conditional"}, {"Service", "Service"},    {"replace-", ""},
    };
    for (const auto& [entry, name] : cases) EXPECT_EQ(pageName(entry), name) << entry;
    // The condition mark is dropped before the name goes behind "GUI=".
    EXPECT_EQ(guiLabel("condition3-Service"), "GUI=Service");
}

TEST(PageOrderTest, EmptyListAndDefinedOrders) {
    MorvexSettings settings;
    // Filled from the start to show that this list has no effect until pageOrder asks for it.
    settings.definedPageOrder = {"Conveyor", "condition1-Service", "Home"};

    // An empty pageOrder falls back to the nine built-in pages.
    PageOrder order = effectivePageOrder(settings);
    EXPECT_FALSE(order.defined);
    EXPECT_EQ(order.entries, (std::vector<std::string>{"Home", "Settings", "Logik", "Position", "Speed", "BUS",
                                                       "Diagnose", "Monitor", "Oszilloskop"}));

    settings.pageOrder = "Home,BUS";
    EXPECT_EQ(effectivePageOrder(settings).entries, (std::vector<std::string>{"Home", "BUS"}));

    settings.pageOrder = "defined";
    order = effectivePageOrder(settings);
    EXPECT_TRUE(order.defined);
    EXPECT_EQ(order.text, "defined");
    // The entries are passed on unchanged, so "condition1-Service" still carries its mark;
    // pageName removes it.
    EXPECT_EQ(order.entries, settings.definedPageOrder);

    // Only the lower-case word is the keyword.
    settings.pageOrder = "Defined";
    order = effectivePageOrder(settings);
    EXPECT_FALSE(order.defined);
    // Any other text is read as a list, here with a single page called "Defined".
    EXPECT_EQ(order.entries, (std::vector<std::string>{"Defined"}));
}

TEST(PageOrderTest, BuiltInPageKeys) {
    // Letter case is ignored, and English and German words can lead to the same kind of page key.
    EXPECT_EQ(builtInPageOfKey("bus"), kPageBus);
    EXPECT_EQ(builtInPageOfKey("BUS"), kPageBus);
    EXPECT_EQ(builtInPageOfKey("start"), kPageHome);
    EXPECT_EQ(builtInPageOfKey("Einstellungen"), kPageSettings);
    EXPECT_EQ(builtInPageOfKey("diagnostic"), kPageDiagnose);
    EXPECT_EQ(builtInPageOfKey("Oszilloskop"), kPageOscilloscope);
    EXPECT_EQ(builtInPageOfKey("feedback"), kPageFeedback);
    EXPECT_FALSE(builtInPageOfKey("Conveyor"));
    // The whole key must match: "homes" is not taken for the home page, and an unknown key gives
    // an empty result.
    EXPECT_FALSE(builtInPageOfKey("homes"));
}

}  // namespace
