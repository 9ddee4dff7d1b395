/*
 * Answers the privilege question through a supplied test, sends a power-off to logind or a record
 * file, and starts programs directly from a path and split parameters.
 */
#include "platform/posix/system/LinuxSystemControl.h"

#include <fstream>

#include "platform/posix/system/ProgramStart.h"

namespace platform {

LinuxSystemControl::LinuxSystemControl(std::shared_ptr<LogindBus> bus,
                                       std::function<bool()> privilegeTest,
                                       std::string powerOffRecord)
    : m_bus(std::move(bus)),
      m_privilegeTest(std::move(privilegeTest)),
      m_powerOffRecord(std::move(powerOffRecord)) {}

bool LinuxSystemControl::HasShutdownPrivilege() {
    // An empty test counts as no privilege; calling it would throw.
    return m_privilegeTest && m_privilegeTest();
}

bool LinuxSystemControl::PowerOff() {
    if (!m_powerOffRecord.empty()) {
        std::ofstream out(m_powerOffRecord, std::ios::app);
        out << "PowerOff\n";
        // Flushing here brings a failed open or write into the result.
        return static_cast<bool>(out.flush());
    }
    return m_bus && m_bus->PowerOff();
}

bool LinuxSystemControl::ShellOpen(std::string_view file, std::string_view parameters) {
    return StartProgramDetached(NativeProgramPath(file), SplitParameters(parameters));
}

}  // namespace platform
