// The window program (morvex-window): without arguments it opens the main window; morvex
// starts it so when it is itself started without arguments. With arguments it runs the
// console batch tool as morvex does (the toolkit is linked, but never started).
#include "shell/MorvexApp.h"
#include "shell/wx/MyApp.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        if (argc > 1) return runMorvexApp(argc, argv);
        return runMorvexWindowApp(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MyApp::OnInit catch(const std::exception &e) e.what(): \"%s\"\n",
                     e.what() != nullptr ? e.what() : "NULL");
    } catch (const int& e) {
        std::fprintf(stderr, "MyApp::OnInit catch (const int &e) e: 0x%08x\n", unsigned(e));
    }
    return kExitError;
}
