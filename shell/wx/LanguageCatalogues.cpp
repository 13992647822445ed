#include "shell/wx/LanguageCatalogues.h"

#include "core/LogFile.h"
#include "core/WidgetHelperText.h"
#include "core/TranslateString.h"
#include "platform/Path.h"
#include "settings/MorvexSettings.h"
#include "shell/LanguageSelection.h"
#include "shell/Preferences.h"
#include "widgets/wx/WxText.h"

#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

#include <clocale>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <sys/stat.h>

namespace {

std::unique_ptr<wxLocale> programLocale;
std::string languageText;  // the code or number start-up settled on
LanguageChooser chooser;

bool isWholeNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Our catalogues are files "languagePath=" + code + "\" + name + ".mo"; other domains (the
// toolkit's own) are searched as the toolkit does below its lookup prefixes.
class ProgramCatalogueLoader : public wxFileTranslationsLoader {
public:
    ProgramCatalogueLoader(std::string code, wxString canonical) : code_(std::move(code)), canonical_(canonical) {}

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override {
        const std::string path =
            platform::resolvePath(catalogueFile(getMorvexSettings().languageFilePath, code_, toStdString(domain)));
        struct stat info{};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            return wxMsgCatalog::CreateFromFile(toWxString(path), domain);
        }
        return wxFileTranslationsLoader::LoadCatalog(domain, lang);
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override {
        wxArrayString available = wxFileTranslationsLoader::GetAvailableTranslations(domain);
        available.push_back(canonical_);
        available.push_back(canonical_.BeforeFirst('_'));
        return available;
    }

private:
    std::string code_;
    wxString canonical_;
};

// TranslateString's view of the toolkit's catalogues. The toolkit's lookup converts every
// text to its own string type first, which made the thousands of lookups of building the
// pages a visible part of start-up; answers are kept until the catalogues change.
class ToolkitCatalogue : public TranslationCatalogue {
public:
    bool hasLocale() const override { return wxTranslations::Get() != nullptr; }
    std::string translate(const std::string& text) const override {
        std::lock_guard<std::mutex> hold(mutex_);
        auto known = answers_.find(text);
        if (known != answers_.end()) return known->second;
        const wxString* found = wxTranslations::Get()->GetTranslatedString(toWxString(text));
        std::string answer = found != nullptr ? toStdString(*found) : text;
        // Texts with changing numbers in them must not grow the table for ever.
        if (answers_.size() >= kMostAnswers) answers_.clear();
        answers_.emplace(text, answer);
        return answer;
    }
    // Another language or more catalogues: every answer is asked again.
    void forget() {
        std::lock_guard<std::mutex> hold(mutex_);
        answers_.clear();
    }

private:
    static constexpr size_t kMostAnswers = 20000;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, std::string> answers_;
};
ToolkitCatalogue toolkitCatalogue;

std::string showChoiceDialog(const std::vector<std::string>& codes, const std::vector<std::string>& texts,
                             const std::string& defaultCode) {
    wxArrayString choices;
    for (const std::string& text : texts) choices.push_back(toWxString(text));
    wxSingleChoiceDialog dialog(nullptr, "Please choose language:", "Language", choices, nullptr,
                                wxCHOICEDLG_STYLE | wxCENTRE, wxDefaultPosition);
    // 200 x 150 as designed, but never below what the message, list and buttons need here:
    // GTK's controls are larger, and the toolkit's list of a single language was laid out
    // lower than its own scroll bar (a GTK critical). The list shows a few lines at least.
    for (wxWindow* child : dialog.GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child)) list->SetMinSize(wxSize(-1, 80));
    dialog.Fit();
    wxSize size(200, 150);
    size.IncTo(dialog.GetBestSize());
    dialog.SetSize(size);
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == defaultCode) dialog.SetSelection(int(i));
    }
    if (dialog.ShowModal() != wxID_OK) return std::string();
    int chosen = dialog.GetSelection();
    return chosen >= 0 && size_t(chosen) < codes.size() ? codes[size_t(chosen)] : std::string();
}

}  // namespace

bool setProgramLanguage(const std::string& text) {
    if (text.empty()) return false;
    const std::string& languagePath = getMorvexSettings().languageFilePath;
    const bool number = isWholeNumber(text);
    if (!number && !hasLanguageFolder(languagePath, text)) return false;

    int language = wxLANGUAGE_UNKNOWN;
    if (const wxLanguageInfo* info = wxLocale::FindLanguageInfo(toWxString(text))) {
        language = info->Language;
    } else {
        static const int kNumbered[] = {wxLANGUAGE_DEFAULT, wxLANGUAGE_GERMAN, wxLANGUAGE_FRENCH, wxLANGUAGE_ENGLISH};
        int32_t value = 0;
        if (!number || !parseIntegerText(text, value) || value < 0 || value > 3) return false;
        language = kNumbered[value];
    }
    if (language == wxLANGUAGE_DEFAULT) language = wxLocale::GetSystemLanguage();
    if (language == wxLANGUAGE_UNKNOWN) language = wxLANGUAGE_ENGLISH;

    // The system locale is a wish: without it installed the texts are still translated.
    programLocale.reset();
    auto locale = std::make_unique<wxLocale>();
    {
        wxLogNull quiet;
        locale->Init(language, wxLOCALE_DONT_LOAD_DEFAULT);
    }
    programLocale = std::move(locale);
    std::setlocale(LC_NUMERIC, "C");

    const wxString canonical = wxLocale::GetLanguageCanonicalName(language);
    auto* translations = new wxTranslations;
    translations->SetLanguage(canonical);
    translations->SetLoader(new ProgramCatalogueLoader(text, canonical));
    wxTranslations::Set(translations);
    {
        wxLogNull quiet;
        translations->AddStdCatalog();
    }
    toolkitCatalogue.forget();
    languageText = text;
    return true;
}

void setLanguageChooser(LanguageChooser replacement) { chooser = std::move(replacement); }

std::string chooseLanguage(const std::string& current) {
    const MorvexSettings& settings = getMorvexSettings();
    const std::string defaultCode = current.empty() ? "en" : current;
    std::vector<std::string> codes = offeredLanguages(settings.languageFilePath, settings.languageFilePrefix, current);
    std::vector<std::string> texts;
    for (const std::string& code : codes) {
        const wxLanguageInfo* info = wxLocale::FindLanguageInfo(toWxString(code));
        texts.push_back(info != nullptr ? code + " (" + toStdString(info->Description) + ")" : code);
    }
    std::string chosen = chooser ? chooser(codes, texts, defaultCode) : showChoiceDialog(codes, texts, defaultCode);
    if (chosen.empty()) chosen = defaultCode;
    writePreference("Language", chosen);
    return chosen;
}

void selectLanguageAtStartUp() {
    const MorvexSettings& settings = getMorvexSettings();
    std::string preference;
    readPreference("Language", preference);
    std::string language = chooseStartupLanguage(preference, settings.defaultLanguage, setProgramLanguage,
                                                 [](const std::string& current) { return chooseLanguage(current); });

    const std::string prefix = settings.languageFilePath + language;
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(".");
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix("..");
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(toWxString(platform::resolvePath(prefix)));
    logPrintf("INFO  language path(%s) prefixList(%s)\n", prefix.c_str(), settings.languageFilePrefix.c_str());

    wxTranslations* translations = wxTranslations::Get();
    for (const CatalogueName& catalogue : catalogueNames(settings.languageFilePrefix)) {
        bool loaded = false;
        if (translations != nullptr) {
            wxLogNull quiet;  // a missing or broken catalogue is only logged
            loaded = translations->AddCatalog(toWxString(catalogue.name));
        }
        if (loaded) {
            logPrintf("INFO  language file (%s) succeeded\n", catalogue.name.c_str());
        } else if (catalogue.optional) {
            logPrintf("INFO  optional language file (%s) failed\n", catalogue.name.c_str());
        } else {
            logPrintf("ERROR language file (%s) failed\n", catalogue.name.c_str());
        }
    }
    toolkitCatalogue.forget();
    setTranslationCatalogue(&toolkitCatalogue);
    logTimeMark(", after language paths MyApp::__OnInit");
}

void endProgramLanguage() {
    setTranslationCatalogue(nullptr);
    wxTranslations::Set(nullptr);
    toolkitCatalogue.forget();
    programLocale.reset();
    std::setlocale(LC_NUMERIC, "C");
    languageText.clear();
}
