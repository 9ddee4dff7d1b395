// A Screenshot portal that answers every request as it is told, on the
// session bus it is given: the refusals and broken pictures a real desktop
// gives only when a person clicks them.
//
//   fake_screenshot_portal READY-FILE CODE [URI]
//
// Owns org.freedesktop.portal.Desktop, answers Screenshot with the request's
// object path and sends that request's Response with CODE (and, when given,
// URI as the result's "uri"). READY-FILE is created once the name is owned.
// Runs until a termination signal.
#include <signal.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

struct Answer {
    std::uint32_t code = 0;
    const char* uri = nullptr;
};

volatile sig_atomic_t g_stop = 0;

void OnStop(int) {
    g_stop = 1;
}

// The handle_token of the options; empty when the caller sent none.
std::string ReadToken(sd_bus_message* call) {
    std::string token;
    const char* key = nullptr;
    if (sd_bus_message_enter_container(call, 'a', "{sv}") < 0)
        return token;
    while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
        if (sd_bus_message_read(call, "s", &key) < 0)
            break;
        const char* value = nullptr;
        if (std::strcmp(key, "handle_token") == 0 &&
            sd_bus_message_read(call, "v", "s", &value) >= 0)
            token = value;
        else if (sd_bus_message_skip(call, "v") < 0)
            break;
        sd_bus_message_exit_container(call);
    }
    return token;
}

// As the portal names it: the caller's unique name without ':' and with '_'
// for '.', then the token.
std::string RequestPath(const char* sender, const std::string& token) {
    std::string name = sender && sender[0] == ':' ? sender + 1 : "";
    for (char& c : name)
        if (c == '.')
            c = '_';
    return std::string(kPortalPath) + "/request/" + name + "/" + token;
}

int SendResponse(sd_bus* bus, const std::string& path, const Answer& answer) {
    sd_bus_message* signal = nullptr;
    int r = sd_bus_message_new_signal(bus, &signal, path.c_str(), "org.freedesktop.portal.Request",
                                      "Response");
    if (r >= 0)
        r = sd_bus_message_append(signal, "u", answer.code);
    if (r >= 0)
        r = answer.uri ? sd_bus_message_append(signal, "a{sv}", 1, "uri", "s", answer.uri)
                       : sd_bus_message_append(signal, "a{sv}", 0);
    if (r >= 0)
        r = sd_bus_send(bus, signal, nullptr);
    sd_bus_message_unref(signal);
    return r;
}

int OnScreenshot(sd_bus_message* call, void* data, sd_bus_error*) {
    const char* parent = nullptr;
    int r = sd_bus_message_read(call, "s", &parent);
    if (r < 0)
        return r;
    const std::string path = RequestPath(sd_bus_message_get_sender(call), ReadToken(call));
    r = sd_bus_reply_method_return(call, "o", path.c_str());
    if (r < 0)
        return r;
    return SendResponse(sd_bus_message_get_bus(call), path, *static_cast<const Answer*>(data));
}

const sd_bus_vtable kScreenshotVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Screenshot", "sa{sv}", "o", OnScreenshot, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s READY-FILE CODE [URI]\n", argv[0]);
        return 2;
    }
    Answer answer;
    answer.code = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    answer.uri = argc == 4 ? argv[3] : nullptr;

    struct sigaction action {};
    action.sa_handler = OnStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r >= 0)
        r = sd_bus_add_object_vtable(bus, nullptr, kPortalPath, "org.freedesktop.portal.Screenshot",
                                     kScreenshotVtable, &answer);
    if (r >= 0)
        r = sd_bus_request_name(bus, kPortal, 0);
    if (r < 0) {
        std::fprintf(stderr, "fake_screenshot_portal: %s\n", std::strerror(-r));
        sd_bus_flush_close_unref(bus);
        return 1;
    }
    std::ofstream(argv[1]) << "ready\n";
    while (!g_stop) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0)
            break;
        if (r == 0 && sd_bus_wait(bus, 200'000) < 0 && !g_stop)
            break;
    }
    sd_bus_flush_close_unref(bus);
    return 0;
}
