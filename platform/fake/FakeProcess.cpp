/*
 * Counts the live handles of each mutex name in a map that the fake and its handles share.
 */
#include "platform/fake/FakeProcess.h"

namespace platform {

class FakeProcess::Mutex : public NamedMutex {
public:
    Mutex(std::shared_ptr<std::map<std::string, int>> held, std::string name)
        : m_held(std::move(held)), m_name(std::move(name)) {
        ++(*m_held)[m_name];
    }
    ~Mutex() override {
        // Erasing at zero matters: the other methods take a name's mere presence in the map as
        // held.
        if (--(*m_held)[m_name] == 0)
            m_held->erase(m_name);
    }

private:
    std::shared_ptr<std::map<std::string, int>> m_held;
    std::string m_name;
};

std::unique_ptr<NamedMutex> FakeProcess::CreateNamedMutex(std::string_view name,
                                                          bool& alreadyExists) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Must come before the new handle is made, which adds the name itself.
    alreadyExists = m_held->count(std::string(name)) != 0;
    return std::make_unique<Mutex>(m_held, std::string(name));
}

bool FakeProcess::MutexHeld(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held->count(name) != 0;
}

}  // namespace platform
