// Our own reading of a HID report descriptor: the capabilities per report type
// as the device's HID class driver reports them (a type's byte length is its
// largest report plus the ID byte) and the size of every report by type and ID.
// Each top-level collection is also read on its own, as the other platform
// makes each one a device with its own capabilities and lengths. Descriptors
// that are truncated, unbalanced, nest too deep or declare absurd sizes are
// refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Hid.h"

namespace platform {

class HidReportDescriptor {
public:
    static constexpr std::size_t kMaxPushDepth = 16;
    static constexpr std::size_t kMaxCollectionDepth = 32;
    static constexpr std::size_t kMaxTopLevelCollections = 64;
    static constexpr std::size_t kMaxLocalUsages = 1024;
    static constexpr std::uint32_t kMaxReportSizeBits = 32;
    static constexpr std::uint32_t kMaxReportCount = 4096;
    // Largest report body in bytes, ID byte not counted.
    static constexpr std::uint32_t kMaxReportBytes = 4096;

    // False when the descriptor is refused; Error() says why and the
    // capabilities are left empty.
    bool Parse(const std::uint8_t* data, std::size_t size);

    const HidCaps& Caps() const { return m_caps; }
    // The report's length on the wire, ID byte included; 0 when the device
    // declares no such report.
    std::uint32_t ReportByteLength(HidReportType type, std::uint8_t reportId) const;
    bool UsesReportIds() const { return m_usesReportIds; }
    // The top-level collections in descriptor order, each read as if it were
    // the whole descriptor. Main items outside every collection belong to none.
    const std::vector<HidReportDescriptor>& Collections() const { return m_collections; }
    const std::string& Error() const { return m_error; }

private:
    HidCaps m_caps;
    std::map<std::pair<HidReportType, std::uint8_t>, std::uint32_t> m_reportBits;
    bool m_usesReportIds = false;
    std::vector<HidReportDescriptor> m_collections;
    std::string m_error;

    friend class HidDescriptorParser;
};

}  // namespace platform
