/*
 * Checks the list of devices that the application builds from its transport, and the texts it
 * gives for result codes. The list tests script the devices of a fake HID transport, let /I HID
 * create it, and then call CreateDeviceList or GetDeviceList. Parsing alone enumerates nothing, so
 * the transport's record of enumerations shows exactly which later calls asked for one and with
 * which argument.
 */
#include "tests/app/AppFixture.h"

namespace apptest {
namespace {

class DeviceListTest : public AppFixture {
protected:
    // An application whose transport (made by /I HID) has the given devices.
    FakeTransport& Transport(std::vector<FakeDeviceInfo> devices) {
        // The devices must be scripted before the parse, because the parse is what makes the
        // transport. The returned reference is good until another /I replaces that transport.
        transports.Next("HID").devices = std::move(devices);
        EXPECT_TRUE(app.ParseCommandline({"/I", "HID"}));
        return *transports.made.back();
    }
};

TEST_F(DeviceListTest, EntriesInEnumerationOrderWithEveryFact) {
    FakeTransport& transport =
        Transport({{7, 3, 0x80000 | 0x2C, u"SMB pad", 1234567, 4417}, {9, 1, 0, u"Other", 0, 0}});
    // Set before the list is built, since each entry takes over the flag at that moment.
    transport.SetBlockAccess(TRUE);
    app.CreateDeviceList(FALSE);
    ASSERT_EQ(app.deviceList.size(), 2u);
    const DeviceEntry& first = app.deviceList[0];
    EXPECT_EQ(first.handle, 7);
    EXPECT_EQ(first.deviceType, 3);
    // The low part 0x2C of the flags is dropped and only the class bit remains.
    EXPECT_EQ(first.connectionClass, 0x80000);
    EXPECT_EQ(first.name, u"SMB pad");
    EXPECT_EQ(first.varnelId, 1234567u);
    EXPECT_EQ(first.boardId, 4417u);
    EXPECT_TRUE(first.blockAccess);
    // An unreadable Varnel ID is listed as 0.
    EXPECT_EQ(app.deviceList[1].varnelId, 0u);
    EXPECT_EQ(transport.enumerations, std::vector<BOOL>{FALSE});
}

TEST_F(DeviceListTest, ConnectionClassFromTheFlags) {
    // Of the bits 0x80000, 0x100000 and 0x200000 the lowest one set decides: 0x180000 has the
    // first two and gives 0x80000, 0x300000 has the last two and gives 0x100000. With 0x20000 the
    // low values 1, 3 and 4 are dropped, but 5 is kept as part of the class.
    const std::pair<DWORD, LONG> cases[] = {
        {0x8002C, 0x80000},   {0x180000, 0x80000},
        {0x300000, 0x100000}, {0x200000, 0x200000},
        {0x20003, 0x20000},   {0x20001, 0x20000},
        {0x20004, 0x20000},   {0x20005, 0x20005},
        {0x20000, 0x20000},   {0, 0},
    };
    std::vector<FakeDeviceInfo> devices;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        devices.push_back({static_cast<DeviceHandle>(i + 1), 0, cases[i].first, u"pad", 0, 0});
    Transport(devices);
    app.CreateDeviceList(FALSE);
    // Equal sizes are required first, because the loop pairs entries and cases by index.
    ASSERT_EQ(app.deviceList.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(app.deviceList[i].connectionClass, cases[i].second) << std::hex << cases[i].first;
}

TEST_F(DeviceListTest, UnselectableDevicesAreLeftOutAndAFailedEnumerationEmptiesTheList) {
    FakeTransport& transport = Transport({{1}, {2}, {3}});
    transport.unselectable = {2};
    app.CreateDeviceList(FALSE);
    ASSERT_EQ(app.deviceList.size(), 2u);
    // Handle 2 is left out, so handle 3 moves up to index 1.
    EXPECT_EQ(app.deviceList[1].handle, 3);

    transport.enumerable = FALSE;
    // Two entries are still listed from before; a failed enumeration must drop them and not offer
    // old handles.
    EXPECT_TRUE(app.GetDeviceList(TRUE).empty());
    EXPECT_EQ(transport.enumerations.back(), TRUE);
}

TEST_F(DeviceListTest, GetDeviceListRebuildsOnlyWhenAskedTo) {
    FakeTransport& transport = Transport({});
    app.CreateDeviceList(FALSE);
    // An empty list is a valid result and no reason to enumerate again: the count stays at 1.
    EXPECT_TRUE(app.GetDeviceList(FALSE).empty());
    EXPECT_EQ(transport.enumerations.size(), 1u);
}

TEST_F(DeviceListTest, SelectDeviceEntryGivesACopyOrTheEmptyEntry) {
    Transport({{5, 0, 0, u"pad", 0, 4417}});
    app.CreateDeviceList(FALSE);
    EXPECT_EQ(app.SelectDeviceEntry(5).boardId, 4417u);
    // Handle 6 is not listed, so the entry comes back with -1 in its number fields, which no
    // caller can mistake for handle 5.
    const DeviceEntry none = app.SelectDeviceEntry(6);
    EXPECT_EQ(none.handle, -1);
    EXPECT_EQ(none.connectionClass, -1);
    EXPECT_TRUE(none.name.empty());
}

TEST_F(DeviceListTest, MessagesForResultCodes) {
    // Codes without a text of their own, here 5 and 15, fall back to the bare number and a line
    // break.
    const std::pair<DWORD, const char*> cases[] = {
        {1, "Reflash failed."},
        {2,
         "A Korvantel pointing device driver is required for reflashing.\nPlease install a "
         "Korvantel driver version v15.1.6.0 or newer."},
        {3,
         "This driver version does not support RMI firmware reflash.\nPlease install a Korvantel "
         "driver version v15.1.6.0 or newer."},
        {4, "The selected pointing device does not support reflash."},
        {5, "Error Code[5]\n"},
        {6, "Error in verifying image."},
        {15, "Error Code[15]\n"},
        {17, "Cannot connect to the Korvantel driver."},
        {18, "No supported devices found."},
        {19, "No SMB driver or reflashable device found."},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(app.GetErrorMessage(code), text) << code;
}

TEST_F(DeviceListTest, DriverVersionOfMessage3FollowsTheBlockAccessFlag) {
    FakeTransport& transport = Transport({{1}});
    // The text is put together at each call, so the same application names another version as soon
    // as the flag changes.
    transport.SetBlockAccess(TRUE);
    EXPECT_NE(app.GetErrorMessage(3).find("v16.0.0.0"), std::string::npos);
    transport.SetBlockAccess(FALSE);
    EXPECT_NE(app.GetErrorMessage(3).find("v15.1.6.0"), std::string::npos);
}

}  // namespace
}  // namespace apptest
