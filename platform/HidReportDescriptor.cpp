/*
 * Turns the bytes of a HID report descriptor into usages, capabilities and report lengths, for the
 * whole device and for each top-level collection. Parse resets the object and runs a
 * HidDescriptorParser over the bytes: global items change settings that last, local items gather
 * usages, and an input, output or feature item combines both into a field. A field inside a
 * collection is counted twice, in the whole and in its top-level collection. The first error stops
 * the walk and leaves an empty descriptor with just the message.
 */
#include "platform/HidReportDescriptor.h"

#include <utility>
#include <vector>

namespace platform {

namespace {

enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

enum MainTag : std::uint8_t {
    kInput = 0x8,
    kOutput = 0x9,
    kCollection = 0xA,
    kFeature = 0xB,
    kEndCollection = 0xC,
};

enum GlobalTag : std::uint8_t {
    kUsagePage = 0x0,
    kLogicalMin = 0x1,
    kLogicalMax = 0x2,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB,
};

enum LocalTag : std::uint8_t { kUsage = 0x0, kUsageMin = 0x1, kUsageMax = 0x2 };

constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::uint32_t kConstantFlag = 0x01;
constexpr std::uint32_t kVariableFlag = 0x02;

// Settings that stay in force from item to item until changed. Push saves and Pop restores the
// whole set, report ID included.
struct GlobalState {
    std::uint16_t usagePage = 0;
    std::int32_t logicalMin = 0;
    std::int32_t logicalMax = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// A usage or a usage range; a page of 0 means "the usage page in effect".
struct UsageRange {
    std::uint16_t page = 0;
    std::uint16_t min = 0;
    std::uint16_t max = 0;
};

struct Item {
    std::uint8_t type = 0;
    std::uint8_t tag = 0;
    std::uint8_t size = 0;
    std::uint32_t value = 0;

    // Sign-extends from the item's own width: the single byte FF is -1, while 255 needs two bytes,
    // FF 00. An item without data stays 0.
    std::int32_t Signed() const {
        switch (size) {
            case 1:
                return static_cast<std::int8_t>(value);
            case 2:
                return static_cast<std::int16_t>(value);
            default:
                return static_cast<std::int32_t>(value);
        }
    }
};

}  // namespace

// Writes straight into the descriptor it is given, so a failed Run leaves partial results there,
// which Parse throws away. Its state is not reset between runs: use one instance for one Run.
class HidDescriptorParser {
public:
    explicit HidDescriptorParser(HidReportDescriptor& out) : m_out(out) {}

    bool Run(const std::uint8_t* data, std::size_t size) {
        std::size_t pos = 0;
        // Both readers move pos past what they consumed, at least one byte, so the loop ends.
        // Empty input skips it and succeeds with no collections.
        while (pos < size) {
            if (data[pos] == kLongItemPrefix) {
                if (!SkipLongItem(data, size, pos))
                    return false;
                continue;
            }
            Item item;
            if (!ReadShortItem(data, size, pos, item) || !Apply(item))
                return false;
        }
        if (m_collectionDepth != 0)
            return Fail("collection not closed");
        if (m_pendingLocal)
            return Fail("usages after the last main item");
        return true;
    }

private:
    bool Fail(const char* why) {
        m_out.m_error = why;
        return false;
    }

    bool SkipLongItem(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
        if (size - pos < 3)
            return Fail("truncated long item");
        // The header takes three bytes, the second being the data length: a length of 5 moves pos
        // by 8. The checks subtract from size, which cannot wrap because pos is below size on
        // entry.
        const std::size_t dataSize = data[pos + 1];
        if (size - pos - 3 < dataSize)
            return Fail("truncated long item");
        pos += 3 + dataSize;
        return true;
    }

    bool ReadShortItem(const std::uint8_t* data, std::size_t size, std::size_t& pos, Item& item) {
        static constexpr std::uint8_t kSizes[4] = {0, 1, 2, 4};
        const std::uint8_t prefix = data[pos];
        // Bits 0-1 select the data size, bits 2-3 the type and bits 4-7 the tag: the bytes 75 08
        // give size 1, type 1 (global), tag 7 (report size) and value 8. Size code 3 means four
        // bytes, not three.
        item.size = kSizes[prefix & 0x3];
        item.type = (prefix >> 2) & 0x3;
        item.tag = prefix >> 4;
        if (size - pos - 1 < item.size)
            return Fail("truncated item");
        item.value = 0;
        for (std::size_t i = 0; i < item.size; ++i)
            item.value |= static_cast<std::uint32_t>(data[pos + 1 + i]) << (8 * i);
        pos += 1 + item.size;
        return true;
    }

    bool Apply(const Item& item) {
        switch (item.type) {
            case kMain:
                return ApplyMain(item);
            case kGlobal:
                return ApplyGlobal(item);
            case kLocal:
                return ApplyLocal(item);
            default:
                return Fail("reserved item type");
        }
    }

    bool ApplyGlobal(const Item& item) {
        switch (item.tag) {
            case kUsagePage:
                m_global.usagePage = static_cast<std::uint16_t>(item.value);
                return true;
            case kLogicalMin:
                m_global.logicalMin = item.Signed();
                return true;
            case kLogicalMax:
                m_global.logicalMax = item.Signed();
                return true;
            case kReportSize:
                if (item.value > HidReportDescriptor::kMaxReportSizeBits)
                    return Fail("report size too large");
                m_global.reportSize = item.value;
                return true;
            case kReportCount:
                if (item.value > HidReportDescriptor::kMaxReportCount)
                    return Fail("report count too large");
                m_global.reportCount = item.value;
                return true;
            case kReportId:
                if (item.value == 0 || item.value > 0xFF)
                    return Fail("invalid report ID");
                m_global.reportId = static_cast<std::uint8_t>(item.value);
                // A Pop restores the report ID but not this flag: once one ID is declared, the
                // device counts as numbering its reports.
                m_out.m_usesReportIds = true;
                return true;
            case kPush:
                if (m_stack.size() >= HidReportDescriptor::kMaxPushDepth)
                    return Fail("push nests too deep");
                m_stack.push_back(m_global);
                return true;
            case kPop:
                if (m_stack.empty())
                    return Fail("pop without push");
                m_global = m_stack.back();
                m_stack.pop_back();
                return true;
            default:  // physical range, units: no part of the capabilities we keep
                return true;
        }
    }

    bool ApplyLocal(const Item& item) {
        // A four-byte usage carries its own page in the upper half: 000C0001 is usage 1 on page
        // 0C. Shorter ones leave page 0 for PageOf to fill in.
        const auto page = static_cast<std::uint16_t>(item.size == 4 ? item.value >> 16 : 0);
        const auto usage = static_cast<std::uint16_t>(item.value);
        switch (item.tag) {
            case kUsage:
                if (m_usages.size() >= HidReportDescriptor::kMaxLocalUsages)
                    return Fail("too many usages");
                m_usages.push_back({page, usage, usage});
                break;
            case kUsageMin:
                m_rangeMin = usage;
                m_rangeMinPage = page;
                m_haveRangeMin = true;
                break;
            case kUsageMax:
                // A range is stored only when its maximum arrives, under the minimum's page; a
                // maximum without a minimum before it adds nothing.
                if (m_haveRangeMin) {
                    if (m_usages.size() >= HidReportDescriptor::kMaxLocalUsages)
                        return Fail("too many usages");
                    m_usages.push_back({m_rangeMinPage, m_rangeMin, usage});
                    m_haveRangeMin = false;
                }
                break;
            default:  // designators, strings, delimiters
                break;
        }
        m_pendingLocal = true;
        return true;
    }

    bool ApplyMain(const Item& item) {
        bool ok = true;
        switch (item.tag) {
            case kInput:
                ok = AddField(HidReportType::Input, item.value);
                break;
            case kOutput:
                ok = AddField(HidReportType::Output, item.value);
                break;
            case kFeature:
                ok = AddField(HidReportType::Feature, item.value);
                break;
            case kCollection:
                ok = OpenCollection();
                break;
            case kEndCollection:
                if (m_collectionDepth == 0)
                    ok = Fail("end of collection without collection");
                else
                    --m_collectionDepth;
                break;
            default:  // reserved main items carry nothing we keep
                break;
        }
        // Usages belong to one main item, so they are dropped after it, even after a reserved one
        // or an end of collection. Global settings stay.
        ClearLocal();
        return ok;
    }

    bool OpenCollection() {
        if (m_collectionDepth >= HidReportDescriptor::kMaxCollectionDepth)
            return Fail("collections nest too deep");
        // Only a collection opened at depth 0 starts a new entry; nested ones just raise the
        // depth, so their fields count for the enclosing top-level collection.
        if (m_collectionDepth == 0) {
            if (m_out.m_collections.size() >= HidReportDescriptor::kMaxTopLevelCollections)
                return Fail("too many top-level collections");
            StartTopLevelCollection();
        }
        ++m_collectionDepth;
        return true;
    }

    void StartTopLevelCollection() {
        HidReportDescriptor collection;
        if (!m_usages.empty()) {
            collection.m_caps.usagePage = PageOf(m_usages.front());
            collection.m_caps.usage = m_usages.front().min;
        }
        // The whole descriptor takes its usage from the first top-level collection that has one.
        if (!m_haveTopLevel && !m_usages.empty()) {
            m_out.m_caps.usagePage = collection.m_caps.usagePage;
            m_out.m_caps.usage = collection.m_caps.usage;
            m_haveTopLevel = true;
        }
        m_out.m_collections.push_back(std::move(collection));
    }

    bool AddField(HidReportType type, std::uint32_t flags) {
        if (!AddFieldTo(m_out, type, flags))
            return false;
        // A field outside any collection counts only towards the whole. Inside one, the last entry
        // is the open one, because entries are added only at depth 0.
        if (m_collectionDepth > 0 && !m_out.m_collections.empty())
            return AddFieldTo(m_out.m_collections.back(), type, flags);
        return true;
    }

    bool AddFieldTo(HidReportDescriptor& target, HidReportType type, std::uint32_t flags) {
        const std::uint32_t bits = m_global.reportSize * m_global.reportCount;
        // The lookup creates a missing entry at 0 bits, so even constant padding declares its
        // report ID.
        std::uint32_t& total = target.m_reportBits[{type, m_global.reportId}];
        if (total + bits > HidReportDescriptor::kMaxReportBytes * 8)
            return Fail("report too long");
        total += bits;

        HidReportTypeCaps& caps = target.m_caps.Of(type);
        // Bits are rounded up to bytes and one byte is added for the ID: three 1-bit buttons and 5
        // bits of padding make 8 bits, thus 2 bytes; a ninth bit makes it 3. The maximum runs over
        // the report IDs of this type.
        caps.reportByteLength = std::max(caps.reportByteLength, (total + 7) / 8 + 1);
        if (flags & kConstantFlag)
            return true;  // padding
        const bool isArray = !(flags & kVariableFlag);
        if (isArray || m_global.reportSize == 1)
            AddButtons(caps);
        else
            AddValues(caps);
        return true;
    }

    std::uint16_t PageOf(const UsageRange& range) const {
        // The page is looked up when the main item arrives, so a usage page set after a usage
        // still governs it.
        return range.page ? range.page : m_global.usagePage;
    }

    std::vector<UsageRange> UsagesOrNone() const {
        // The one empty range lets a field without usages still yield a capability, with usage 0
        // on the page in effect.
        if (m_usages.empty())
            return {UsageRange{}};
        return m_usages;
    }

    void AddButtons(HidReportTypeCaps& caps) const {
        for (const UsageRange& range : UsagesOrNone()) {
            HidButtonCaps cap;
            cap.reportId = m_global.reportId;
            cap.usagePage = PageOf(range);
            cap.usageMin = range.min;
            cap.usageMax = range.max;
            cap.reportCount = static_cast<std::uint16_t>(m_global.reportCount);
            caps.buttonCaps.push_back(cap);
        }
    }

    // One capability per usage; the last usage takes the fields left over.
    void AddValues(HidReportTypeCaps& caps) const {
        const std::vector<UsageRange> usages = UsagesOrNone();
        std::uint32_t left = m_global.reportCount;
        for (std::size_t i = 0; i < usages.size() && left > 0; ++i) {
            const bool last = i + 1 == usages.size();
            // With five fields and three usages the counts are 1, 1 and 3. With two fields and
            // three usages the loop stops after the second, and the third gets no capability.
            const std::uint32_t count = last ? left : 1;
            HidValueCaps cap;
            cap.reportId = m_global.reportId;
            cap.usagePage = PageOf(usages[i]);
            cap.usageMin = usages[i].min;
            cap.usageMax = usages[i].max;
            cap.bitSize = static_cast<std::uint16_t>(m_global.reportSize);
            cap.reportCount = static_cast<std::uint16_t>(count);
            cap.logicalMin = m_global.logicalMin;
            cap.logicalMax = m_global.logicalMax;
            caps.valueCaps.push_back(cap);
            left -= count;
        }
    }

    void ClearLocal() {
        m_usages.clear();
        m_haveRangeMin = false;
        m_pendingLocal = false;
    }

    HidReportDescriptor& m_out;
    GlobalState m_global;
    std::vector<GlobalState> m_stack;
    std::vector<UsageRange> m_usages;
    std::uint16_t m_rangeMin = 0;
    std::uint16_t m_rangeMinPage = 0;
    bool m_haveRangeMin = false;
    bool m_pendingLocal = false;
    std::size_t m_collectionDepth = 0;
    bool m_haveTopLevel = false;
};

bool HidReportDescriptor::Parse(const std::uint8_t* data, std::size_t size) {
    *this = HidReportDescriptor();
    if (!data && size != 0) {
        m_error = "no descriptor";
        return false;
    }
    HidDescriptorParser parser(*this);
    if (parser.Run(data, size)) {
        // An ID may first appear in a later collection, so the flag is copied only after the whole
        // walk. HidCollectionPort needs it to decide whether to put an ID byte before the reports
        // it reads.
        for (HidReportDescriptor& collection : m_collections)
            collection.m_usesReportIds = m_usesReportIds;
        return true;
    }
    // Copied first, because the reset that follows clears m_error along with the partial results.
    const std::string error = m_error;
    *this = HidReportDescriptor();
    m_error = error;
    return false;
}

std::uint32_t HidReportDescriptor::ReportByteLength(HidReportType type,
                                                    std::uint8_t reportId) const {
    const auto it = m_reportBits.find({type, reportId});
    // 0 means undeclared; a declared report has at least 1, its ID byte, even with no bits.
    // HidCollectionPort relies on this to recognise its own input reports and to refuse unknown
    // IDs.
    if (it == m_reportBits.end())
        return 0;
    return (it->second + 7) / 8 + 1;
}

}  // namespace platform
