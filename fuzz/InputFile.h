// For targets whose reader takes a path: each input is written to one file,
// in a folder of the fuzzing process's own, before the reader runs on it; the
// folder goes with the process.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzsupport {

class InputFile {
public:
    // `target` names the folder, `name` the file in it.
    InputFile(const std::string& target, const std::string& name) {
        const auto folder = std::filesystem::temp_directory_path() /
                            ("korvantel-fuzz-" + target + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        m_folder = folder.string();
        m_path = (folder / name).string();
    }
    ~InputFile() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The file's path, holding exactly these bytes.
    const std::string& Write(const std::uint8_t* data, std::size_t size) const {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return m_path;
    }

private:
    std::string m_folder;
    std::string m_path;
};

}  // namespace fuzzsupport
