// The window program (morvex-window): without arguments it opens the main window; morvex
// starts it so when it is itself started without arguments. With arguments it runs the
// console batch tool as morvex does (the toolkit is linked, but never started).
#include "MorvexBuildId.h"
#include "shell/MorvexApp.h"
#include "shell/wx/MyApp.h"

int main(int argc, char** argv) {
    setBuildId(kMorvexBuildId);
    return runReportingEscapedErrors([&] {
        return argc > 1 ? runMorvexApp(argc, argv) : runMorvexWindowApp(argc, argv);
    });
}
