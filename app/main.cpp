// The morvex program: started with arguments it runs as the console batch tool.
#include "shell/MorvexApp.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        return runMorvexApp(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MyApp::OnInit catch(const std::exception &e) e.what(): \"%s\"\n",
                     e.what() != nullptr ? e.what() : "NULL");
    } catch (const int& e) {
        std::fprintf(stderr, "MyApp::OnInit catch (const int &e) e: 0x%08x\n", unsigned(e));
    }
    return kExitError;
}
