#include "widgets/wx/ToolkitStyle.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace {

// The few GTK and GLib entry points used here, by name from the process; their objects stay
// opaque to this program.
using CssProviderNew = void* (*)();
using CssProviderLoad = int (*)(void* provider, const char* data, long length, void** error);
using ScreenDefault = void* (*)();
using AddProviderForScreen = void (*)(void* screen, void* provider, unsigned priority);
using LogHandler = void (*)(const char* domain, int level, const char* message, void* data);
using LogSetHandler = unsigned (*)(const char* domain, int levels, LogHandler handler, void* data);
// GLib's structured log: one writer per process sees every structured message.
struct LogField {
    const char* key;
    const void* value;
    long length;  // -1: a text ending in NUL
};
using LogWriter = int (*)(int level, const LogField* fields, size_t count, void* data);
using LogSetWriter = void (*)(LogWriter writer, void* data, void (*destroy)(void*));

// Above the theme's and the settings' priorities, below a user's own style sheet.
constexpr unsigned kApplicationPriority = 600;
// GLib's log level bits: critical, and the flags a handler is asked for with it.
constexpr int kLevelCritical = 1 << 3;
constexpr int kFlagRecursion = 1 << 0;
constexpr int kFlagFatal = 1 << 1;

template <typename Function>
Function lookUp(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

std::mutex sinkLock;
std::function<void(const std::string&)>& criticalSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

void onCritical(const char* domain, int /*level*/, const char* message, void* /*data*/) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(sinkLock);
        sink = criticalSink();
    }
    if (sink) sink(std::string(domain ? domain : "") + "-CRITICAL **: " + (message ? message : ""));
}

// The domains whose criticals are watched: GTK's own and its object system's.
constexpr const char* kWatchedDomains[] = {"Gtk", "Gdk", "GLib-GObject"};

std::string fieldText(const LogField& field) {
    if (field.value == nullptr) return "";
    const char* text = static_cast<const char*>(field.value);
    return field.length < 0 ? std::string(text) : std::string(text, size_t(field.length));
}

// GTK logs many criticals through the structured log, which bypasses the handlers of
// g_log_set_handler: this writer passes them to the same sink, then on to GLib's own writer.
LogWriter defaultLogWriter = nullptr;
int onStructuredMessage(int level, const LogField* fields, size_t count, void* data) {
    if ((level & kLevelCritical) != 0) {
        std::string domain, message;
        for (size_t i = 0; i < count; ++i) {
            const std::string key = fields[i].key != nullptr ? fields[i].key : "";
            if (key == "GLIB_DOMAIN") domain = fieldText(fields[i]);
            else if (key == "MESSAGE") message = fieldText(fields[i]);
        }
        if (std::find(std::begin(kWatchedDomains), std::end(kWatchedDomains), domain) != std::end(kWatchedDomains))
            onCritical(domain.c_str(), level, message.c_str(), nullptr);
    }
    constexpr int kWriterHandled = 1;
    return defaultLogWriter != nullptr ? defaultLogWriter(level, fields, count, data) : kWriterHandled;
}

}  // namespace

const std::string& compactControlStyleText() {
    static const std::string text =
        "entry { min-height: 0; padding-top: 0; padding-bottom: 0; padding-left: 2px; padding-right: 2px; }\n"
        "button { min-height: 0; min-width: 0; padding: 0 4px; }\n"
        "combobox button, combobox entry, combobox box { min-height: 0; padding-top: 0; padding-bottom: 0; }\n"
        "combobox arrow { min-height: 0; min-width: 8px; }\n"
        "spinbutton, spinbutton entry, spinbutton button { min-height: 0; padding-top: 0; padding-bottom: 0; }\n"
        "radio, check { min-height: 8px; min-width: 8px; }\n"
        "radiobutton, checkbutton { min-height: 0; padding: 0; }\n";
    return text;
}

namespace {

// GTK's default theme draws the marks of checked check boxes and radio buttons from SVG
// pictures, which GTK renders anew each time it works out such a control's style: some six
// million instructions a box, about a fifth of the example window's start. The theme lists
// pre-rendered pictures of the same marks as their fallback; where the theme is that one and
// holds them, the controls take those directly.
constexpr const char* kThemeAssets = "/org/gtk/libgtk/theme/Adwaita/assets/";
constexpr const char* kPreRenderedMarks[][2] = {
    {"checkbutton check:checked", "check-symbolic.symbolic.png"},
    {"checkbutton check:indeterminate", "dash-symbolic.symbolic.png"},
    {"radiobutton radio:checked", "bullet-symbolic.symbolic.png"},
    {"radiobutton radio:indeterminate", "dash-symbolic.symbolic.png"},
};

using SettingsDefault = void* (*)();
using ObjectGet = void (*)(void* object, const char* first, ...);
using Free = void (*)(void* memory);
using ResourcesGetInfo = int (*)(const char* path, int flags, size_t* size, unsigned* resourceFlags, void** error);

bool themeHasPreRenderedMarks() {
    auto settingsDefault = lookUp<SettingsDefault>("gtk_settings_get_default");
    auto objectGet = lookUp<ObjectGet>("g_object_get");
    auto release = lookUp<Free>("g_free");
    auto resourceInfo = lookUp<ResourcesGetInfo>("g_resources_get_info");
    if (!settingsDefault || !objectGet || !release || !resourceInfo) return false;
    void* settings = settingsDefault();
    if (settings == nullptr) return false;
    char* theme = nullptr;
    objectGet(settings, "gtk-theme-name", &theme, nullptr);
    const bool defaultTheme = theme != nullptr && std::string(theme) == "Adwaita";
    release(theme);
    if (!defaultTheme) return false;
    for (const auto& mark : kPreRenderedMarks) {
        const std::string path = std::string(kThemeAssets) + mark[1];
        size_t size = 0;
        unsigned flags = 0;
        if (!resourceInfo(path.c_str(), 0, &size, &flags, nullptr)) return false;
    }
    return true;
}

// The rules that give the marks those pictures.
const std::string& preRenderedMarkStyleText() {
    static const std::string text = [] {
        std::string rules;
        for (const auto& mark : kPreRenderedMarks)
            rules += std::string(mark[0]) + " { -gtk-icon-source: -gtk-recolor(url(\"resource://" + kThemeAssets +
                     mark[1] + "\")); }\n";
        return rules;
    }();
    return text;
}

}  // namespace

bool installCompactControlStyle() {
    static bool installed = false;
    if (installed) return true;
    auto providerNew = lookUp<CssProviderNew>("gtk_css_provider_new");
    auto load = lookUp<CssProviderLoad>("gtk_css_provider_load_from_data");
    auto screenDefault = lookUp<ScreenDefault>("gdk_screen_get_default");
    auto add = lookUp<AddProviderForScreen>("gtk_style_context_add_provider_for_screen");
    if (!providerNew || !load || !screenDefault || !add) return false;
    void* screen = screenDefault();
    if (screen == nullptr) return false;
    // The provider lives for the whole program (the screen keeps a reference to it).
    void* provider = providerNew();
    if (provider == nullptr) return false;
    std::string text = compactControlStyleText();
    if (themeHasPreRenderedMarks()) text += preRenderedMarkStyleText();
    void* error = nullptr;
    if (!load(provider, text.c_str(), long(text.size()), &error)) return false;
    add(screen, provider, kApplicationPriority);
    installed = true;
    return true;
}

namespace {
std::string& toolTipStyleLoaded() {
    static std::string text;
    return text;
}
}  // namespace

std::string toolTipFontStyleText(const ToolTipFontStyle& font) {
    std::string families;
    std::string face;
    // A face name is a quoted CSS string: quotes and backslashes in it would end it.
    for (char c : font.face)
        if (c != '"' && c != '\\' && c != '\n') face += c;
    if (!face.empty()) families = "\"" + face + "\", ";
    families += font.genericFamily.empty() ? "sans-serif" : font.genericFamily;
    std::string text = "tooltip, tooltip * { font-family: " + families + ";";
    if (font.pixelHeight > 0) text += " font-size: " + std::to_string(font.pixelHeight) + "px;";
    text += " font-weight: " + std::to_string(std::clamp(font.weight, 100, 900)) + ";";
    text += font.italic ? " font-style: italic; }\n" : " font-style: normal; }\n";
    return text;
}

bool installToolTipFontStyle(const std::string& text) {
    static void* provider = nullptr;
    auto providerNew = lookUp<CssProviderNew>("gtk_css_provider_new");
    auto load = lookUp<CssProviderLoad>("gtk_css_provider_load_from_data");
    auto screenDefault = lookUp<ScreenDefault>("gdk_screen_get_default");
    auto add = lookUp<AddProviderForScreen>("gtk_style_context_add_provider_for_screen");
    if (!providerNew || !load || !screenDefault || !add) return false;
    if (provider == nullptr) {
        void* screen = screenDefault();
        if (screen == nullptr) return false;
        // One provider for the program's life; loading it again replaces its rules.
        provider = providerNew();
        if (provider == nullptr) return false;
        add(screen, provider, kApplicationPriority);
    }
    void* error = nullptr;
    if (!load(provider, text.c_str(), long(text.size()), &error)) return false;
    toolTipStyleLoaded() = text;
    return true;
}

const std::string& installedToolTipFontStyle() { return toolTipStyleLoaded(); }

bool watchToolkitCriticals(std::function<void(const std::string&)> sink) {
    {
        std::lock_guard<std::mutex> lock(sinkLock);
        criticalSink() = std::move(sink);
    }
    static bool hooked = false;
    if (hooked) return true;
    auto setHandler = lookUp<LogSetHandler>("g_log_set_handler");
    auto setWriter = lookUp<LogSetWriter>("g_log_set_writer_func");
    defaultLogWriter = lookUp<LogWriter>("g_log_writer_default");
    if (!setHandler || !setWriter || !defaultLogWriter) return false;
    for (const char* domain : kWatchedDomains)
        setHandler(domain, kLevelCritical | kFlagFatal | kFlagRecursion, &onCritical, nullptr);
    // GLib takes one writer per process, for good: set once, here.
    setWriter(&onStructuredMessage, nullptr, nullptr);
    hooked = true;
    return true;
}
