// The services the portable code reaches the system through. Objects that need
// them get a Platform; tests build their own from fakes and set only what the
// code under test uses.
#pragma once

namespace platform {

class Clock;
class Registry;
class Process;
class UserInterface;
class Resources;
class Power;
class SystemControl;
class SessionEvents;
class HidHost;
class SmbDriver;
class ComponentLoader;
class InterruptGate;

struct Platform {
    Clock* clock = nullptr;
    Registry* registry = nullptr;
    Process* process = nullptr;
    UserInterface* ui = nullptr;
    Resources* resources = nullptr;
    Power* power = nullptr;
    SystemControl* system = nullptr;
    SessionEvents* session = nullptr;
    HidHost* hid = nullptr;
    SmbDriver* smb = nullptr;
    ComponentLoader* components = nullptr;
    InterruptGate* interrupts = nullptr;
};

// The process-wide default, used by objects built during static initialisation
// (the trace sink, the single-instance mutex) and by the programs' start-up.
// Tests may replace its members and must put them back.
Platform& DefaultPlatform();

}  // namespace platform
