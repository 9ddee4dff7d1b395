// The Screenshot portal over sd-bus: libsystemd is linked already for logind,
// and the portal's call, its request object's Response signal and the results
// dictionary are a few messages; libportal would add GLib's main loop for them.
#include "platform/posix/wayland/PortalScreenshot.h"

#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/RegularFile.h"
#include "platform/TextConvert.h"

namespace platform {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// 25 seconds, for the method call alone. The wait for the user's answer has its own limit in
// WaitForResponse.
constexpr std::uint64_t kCallTimeoutUs = 25'000'000;

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct SlotDeleter {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Slot = std::unique_ptr<sd_bus_slot, SlotDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

class BusError {
public:
    ~BusError() { sd_bus_error_free(&m_error); }
    sd_bus_error* Get() { return &m_error; }
    // `code` is a negative errno value, as sd-bus returns it. It supplies the text when no bus
    // error was filled in, as when building the message fails before anything is sent.
    std::string Text(int code) const {
        if (m_error.message)
            return m_error.message;
        return std::strerror(-code);
    }
    bool Is(const char* name) const { return sd_bus_error_has_name(&m_error, name); }

private:
    sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

// The Response signal of our request: the portal's code and the file it wrote.
struct Response {
    bool arrived = false;
    // Starts as a failure code, so a signal whose code cannot be read is not taken for success.
    std::uint32_t code = 2;
    std::string uri;
};

// Walks the results dictionary, an array of string-to-variant entries. Entering an entry gives a
// positive number while there is one, 0 at the end and a negative number on failure, which ends
// the loop. A "uri" that is not a string is such a failure.
int ReadUri(sd_bus_message* message, std::string& uri) {
    int r = sd_bus_message_enter_container(message, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(message, "s", &key)) < 0)
            break;
        if (std::strcmp(key, "uri") == 0) {
            const char* value = nullptr;
            if ((r = sd_bus_message_read(message, "v", "s", &value)) < 0)
                break;
            uri = value;
        } else if ((r = sd_bus_message_skip(message, "v")) < 0) {
            // Values under other keys must still be consumed, because sd-bus will not leave a
            // container that has unread content.
            break;
        }
        r = sd_bus_message_exit_container(message);
    }
    return r;
}

// Runs from sd_bus_process inside WaitForResponse, whose loop ends once `arrived` is set.
// ReadUri's result is not needed here: if no URI was read, the string stays empty and
// PathOfFileUri rejects it later.
int OnResponse(sd_bus_message* message, void* data, sd_bus_error*) {
    auto& response = *static_cast<Response*>(data);
    response.arrived = true;
    if (sd_bus_message_read(message, "u", &response.code) >= 0 && response.code == 0)
        ReadUri(message, response.uri);
    return 0;
}

// A local file URI's path, its %XX escapes decoded; empty for anything else.
std::string PathOfFileUri(const std::string& uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.compare(0, kScheme.size(), kScheme) != 0)
        return {};
    std::string path;
    for (std::size_t i = kScheme.size(); i < uri.size(); ++i) {
        // "%20" becomes 2 * 16 + 0 = 32, a space. A '%' without two hex digits after it, such as
        // "%2" at the end, is copied as it stands.
        if (uri[i] == '%' && i + 2 < uri.size() && kortext::HexDigitValue(uri[i + 1]) >= 0 &&
            kortext::HexDigitValue(uri[i + 2]) >= 0) {
            path += static_cast<char>(kortext::HexDigitValue(uri[i + 1]) * 16 +
                                      kortext::HexDigitValue(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path.empty() || path[0] != '/' ? std::string() : path;
}

// The portal names the request object after our unique name and the token.
std::string RequestPath(sd_bus* bus, const std::string& token) {
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus, &unique) < 0 || !unique || unique[0] != ':')
        return {};
    // The leading colon is dropped and dots become underscores: ":1.42" with token "kormagn77"
    // ends in "/request/1_42/kormagn77".
    std::string sender(unique + 1);
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// The 2 counts the dictionary entries that follow, each a key, a type and a value. The
// handle_token must be the token given to RequestPath, or the signal would arrive on a path nobody
// listens to.
int AppendOptions(sd_bus_message* call, const std::string& token) {
    int r = sd_bus_message_append(call, "s", "");
    if (r >= 0)
        r = sd_bus_message_append(call, "a{sv}", 2, "handle_token", "s", token.c_str(),
                                  "interactive", "b", 0);
    return r;
}

ScreenshotOutcome Failure(ScreenshotFailure failure, std::string detail) {
    ScreenshotOutcome outcome;
    outcome.failure = failure;
    outcome.detail = std::move(detail);
    return outcome;
}

// Tells a desktop where nothing serves the call, or nothing replies to it, from a portal that
// turned it down. The caller reports any other error as Refused.
bool MeansNoPortal(const BusError& error) {
    return error.Is(SD_BUS_ERROR_SERVICE_UNKNOWN) || error.Is(SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
           error.Is(SD_BUS_ERROR_UNKNOWN_INTERFACE) || error.Is(SD_BUS_ERROR_UNKNOWN_METHOD) ||
           error.Is(SD_BUS_ERROR_UNKNOWN_OBJECT) || error.Is(SD_BUS_ERROR_NO_REPLY) ||
           error.Is(SD_BUS_ERROR_TIMEOUT);
}

bool WaitForResponse(sd_bus* bus, const Response& response, unsigned timeoutSeconds) {
    // The deadline is fixed once, so unrelated bus traffic does not extend it: with 60 seconds
    // allowed and a wake-up after 20, the next wait is at most 40. The steady clock ignores
    // changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!response.arrived) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0)
            return false;
        // A positive result means a message was handled and more may be queued, so the loop waits
        // on the socket only after sd_bus_process has nothing left to do.
        if (r > 0)
            continue;
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        if (sd_bus_wait(
                bus, static_cast<std::uint64_t>(
                         std::chrono::duration_cast<std::chrono::microseconds>(left).count())) < 0)
            return false;
    }
    return true;
}

}  // namespace

bool TakePortalPicture(const std::string& path, ScreenPicture& picture, std::string& detail) {
    struct stat named {};
    // lstat does not follow a symbolic link, so a link is seen as a link and refused even when it
    // points to a regular file.
    if (::lstat(path.c_str(), &named) != 0) {
        detail = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(named.st_mode)) {
        detail = DescribeFileReadFailure(FileReadResult::Refused(
            FileReadStatus::kNotRegularFile, S_ISDIR(named.st_mode) ? EISDIR : EINVAL));
        return false;
    }
    const bool read = ReadPngPicture(path, picture, detail);
    ::unlink(path.c_str());
    return read;
}

ScreenshotOutcome TakePortalScreenshot(unsigned timeoutSeconds) {
    sd_bus* raw = nullptr;
    int r = sd_bus_open_user(&raw);
    // Wrapped before `r` is checked, so the early returns release it too. The slot, call and reply
    // below follow the same pattern.
    Bus bus(raw);
    if (r < 0)
        return Failure(ScreenshotFailure::NoPortal,
                       std::string("no session bus: ") + std::strerror(-r));
    // The process id keeps the token to letters and digits, which an object path element allows.
    const std::string token = "kormagn" + std::to_string(getpid());
    const std::string path = RequestPath(bus.get(), token);
    Response response;
    sd_bus_slot* rawSlot = nullptr;
    // Subscribed before the call, so an answer that comes at once is not missed.
    r = sd_bus_match_signal(bus.get(), &rawSlot, kPortal, path.c_str(),
                            "org.freedesktop.portal.Request", "Response", OnResponse, &response);
    // Declared after `response`, so it is destroyed first and the handler cannot be called with a
    // pointer to a dead object.
    Slot slot(rawSlot);
    if (r < 0)
        return Failure(ScreenshotFailure::NoPortal,
                       std::string("session bus: ") + std::strerror(-r));

    sd_bus_message* rawCall = nullptr;
    r = sd_bus_message_new_method_call(bus.get(), &rawCall, kPortal, kPortalPath,
                                       "org.freedesktop.portal.Screenshot", "Screenshot");
    Message call(rawCall);
    // Each step runs only if the one before succeeded, so the single check after the call covers
    // building, filling and sending the message.
    if (r >= 0)
        r = AppendOptions(call.get(), token);
    BusError error;
    sd_bus_message* rawReply = nullptr;
    if (r >= 0)
        r = sd_bus_call(bus.get(), call.get(), kCallTimeoutUs, error.Get(), &rawReply);
    Message reply(rawReply);
    if (r < 0)
        return Failure(
            MeansNoPortal(error) ? ScreenshotFailure::NoPortal : ScreenshotFailure::Refused,
            error.Text(r));

    // The method's reply only says that the request was accepted; the result comes in the Response
    // signal. The reply's contents are not read, as RequestPath has already worked out the path.
    if (!WaitForResponse(bus.get(), response, timeoutSeconds))
        return Failure(ScreenshotFailure::Refused, "the portal did not answer");
    if (response.code != 0)
        return Failure(ScreenshotFailure::Refused, response.code == 1
                                                       ? "the screenshot was not allowed"
                                                       : "the portal took no screenshot");
    const std::string file = PathOfFileUri(response.uri);
    if (file.empty())
        return Failure(ScreenshotFailure::BadPicture, "no local file in \"" + response.uri + "\"");
    ScreenshotOutcome outcome;
    std::string detail;
    if (!TakePortalPicture(file, outcome.picture, detail))
        return Failure(ScreenshotFailure::BadPicture, file + ": " + detail);
    return outcome;
}

}  // namespace platform
