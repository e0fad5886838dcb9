// The application object: the looper of the program's main thread. Run handles its messages on
// the calling thread (and, with a desktop display, that thread's event loop) until the
// application quits. be_app is the first application object created in the process.
#pragma once

#include <AppDefs.h>
#include <Looper.h>
#include <Roster.h>

class BWindow;

class BApplication : public BLooper {
public:
    explicit BApplication(const char* signature);
    ~BApplication() override;

    thread_id Run() override;
    void Quit() override;
    // Asks every window to quit and quits each that agrees; answers true when none is left.
    bool QuitRequested() override;
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    virtual void ReadyToRun();
    virtual void ArgvReceived(int32 argc, char** argv);

    status_t GetAppInfo(app_info* info) const;
    const char* Signature() const { return fSignature.String(); }
    int32 CountWindows() const;

private:
    class LoopHost;
    BString fSignature;
    bool fQuitPending = false;
};

extern BApplication* be_app;
