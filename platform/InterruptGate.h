// Requests to end the program (a signal, a console's Ctrl+C or close) are held
// while a step runs that must not be cut short, such as writing the touchpad's
// flash. A request that came meanwhile is carried out when the last hold ends,
// or, when the program still has to tell the outcome, when that is told;
// outside a hold the program ends at once, as it always does.
#pragma once

namespace platform {

class InterruptGate {
public:
    virtual ~InterruptGate() = default;
    // Holds may nest; only the outermost one's end carries out a held request.
    virtual void Hold() = 0;
    virtual void Release() = 0;
    // While deferred, the end of a hold carries out nothing and a request that
    // comes after it is still held; the end of the outermost deferral carries
    // out the request. A deferral alone holds nothing: before the first hold,
    // a request still ends the program at once.
    virtual void Defer() {}
    virtual void Resume() {}
};

// A hold for as long as this object lives; no gate, no hold.
class InterruptHold {
public:
    explicit InterruptHold(InterruptGate* gate) : m_gate(gate) {
        if (m_gate)
            m_gate->Hold();
    }
    ~InterruptHold() {
        if (m_gate)
            m_gate->Release();
    }
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;

private:
    InterruptGate* m_gate;
};

// Opened around a reflash and the telling of its outcome, so that a request
// held during the flash ends the program only once the user has been told.
class DeferredInterrupts {
public:
    explicit DeferredInterrupts(InterruptGate* gate) : m_gate(gate) {
        if (m_gate)
            m_gate->Defer();
    }
    ~DeferredInterrupts() {
        if (m_gate)
            m_gate->Resume();
    }
    DeferredInterrupts(const DeferredInterrupts&) = delete;
    DeferredInterrupts& operator=(const DeferredInterrupts&) = delete;

private:
    InterruptGate* m_gate;
};

}  // namespace platform
