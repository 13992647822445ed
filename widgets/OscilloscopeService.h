#pragma once
// What controls outside the oscilloscope need of it: before a control drives the motor
// itself (the drive status bar's Test box), the oscilloscope's step generator must stop, or
// it would keep writing its own steps over the new command. The oscilloscope page installs
// itself while it exists; tests install a stand-in. Without one there is no generator
// running and nothing to stop. User-interface thread.

class OscilloscopeService {
public:
    virtual ~OscilloscopeService() = default;
    // Stops the step generator; nothing when it is not running.
    virtual void stopStepGenerator() = 0;
};

// Installed by the oscilloscope page (nullptr when it goes).
void setOscilloscopeService(OscilloscopeService* service);
OscilloscopeService* getOscilloscopeService();

// Stops the installed oscilloscope's step generator; nothing without one.
void stopOscilloscopeStepGenerator();
