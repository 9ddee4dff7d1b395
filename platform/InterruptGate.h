// Requests to end the program (interrupt, terminate, hang-up) are held while a
// step runs that must not be cut short, such as writing the touchpad's flash.
// A request that came meanwhile is carried out when the last hold ends; outside
// a hold the program ends at once, as it always does.
#pragma once

namespace platform {

class InterruptGate {
public:
    virtual ~InterruptGate() = default;
    // Holds may nest; only the outermost one's end carries out a held request.
    virtual void Hold() = 0;
    virtual void Release() = 0;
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

}  // namespace platform
