// Passes requests on to another driver and keeps each one as it was sent.
#pragma once

#include <memory>
#include <vector>

#include "platform/SmbDriver.h"

namespace smbtest {

class RecordingSmbDriver : public platform::SmbDriver {
public:
    explicit RecordingSmbDriver(platform::SmbDriver& inner) : m_inner(inner) {}

    std::unique_ptr<platform::SmbChannel> Open() override {
        // Counted before the inner driver is asked, so a refused open counts too.
        ++opens;
        std::unique_ptr<platform::SmbChannel> channel = m_inner.Open();
        // A null channel is handed on as null; wrapping it would hide the failure until the first
        // Transfer().
        if (!channel)
            return nullptr;
        return std::make_unique<Channel>(*this, std::move(channel));
    }

    std::vector<platform::SmbRequest> sent;
    int opens = 0;

private:
    class Channel : public platform::SmbChannel {
    public:
        Channel(RecordingSmbDriver& owner, std::unique_ptr<platform::SmbChannel> inner)
            : m_owner(owner), m_inner(std::move(inner)) {}
        bool Transfer(platform::SmbRequest& request) override {
            // The copy is taken before the transfer, so it shows the request as the caller filled
            // it, without the answer, and it is kept even when the transfer fails.
            m_owner.sent.push_back(request);
            return m_inner->Transfer(request);
        }

    private:
        // A plain reference, so the recording driver has to outlive the channels it opened.
        RecordingSmbDriver& m_owner;
        std::unique_ptr<platform::SmbChannel> m_inner;
    };

    platform::SmbDriver& m_inner;
};

}  // namespace smbtest
