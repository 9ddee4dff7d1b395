#include "reflash/ui/win32/DialogTemplate.h"

#include <cstring>

namespace korwin {

namespace {

constexpr std::uint16_t kExtendedSignature = 0xFFFF;
constexpr std::uint32_t kSetFont = 0x40;  // DS_SETFONT, also part of DS_SHELLFONT

// Reads the template front to back; any read past the end spoils it.
class TemplateReader {
public:
    TemplateReader(const unsigned char* bytes, std::size_t size) : m_bytes(bytes), m_size(size) {}

    bool Ok() const { return m_ok; }

    template <typename T>
    T Read() {
        T value{};
        if (!Have(sizeof(T)))
            return value;
        std::memcpy(&value, m_bytes + m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }

    void Skip(std::size_t count) {
        if (Have(count))
            m_at += count;
    }

    // A name or a number: none (0), a number (0xFFFF and the number) or a
    // text ended by a null character.
    void SkipNameOrNumber() {
        const auto first = Read<std::uint16_t>();
        if (first == 0xFFFF)
            Skip(sizeof(std::uint16_t));
        else if (first != 0)
            SkipText();
    }

    void SkipText() {
        while (m_ok && Read<std::uint16_t>() != 0) {
        }
    }

    // Items start on a four-byte boundary from the template's start.
    void AlignToDword() { Skip((4 - m_at % 4) % 4); }

    DialogUnitsRect ReadRect() {
        DialogUnitsRect rect;
        rect.x = Read<std::int16_t>();
        rect.y = Read<std::int16_t>();
        rect.width = Read<std::int16_t>();
        rect.height = Read<std::int16_t>();
        return rect;
    }

private:
    bool Have(std::size_t count) {
        if (m_at + count > m_size)
            m_ok = false;
        return m_ok;
    }

    const unsigned char* m_bytes;
    std::size_t m_size;
    std::size_t m_at = 0;
    bool m_ok = true;
};

}  // namespace

std::optional<DialogTemplate> ReadDialogTemplate(const unsigned char* bytes, std::size_t size) {
    TemplateReader reader(bytes, size);
    reader.Skip(sizeof(std::uint16_t));  // version
    if (reader.Read<std::uint16_t>() != kExtendedSignature)
        return std::nullopt;
    reader.Skip(2 * sizeof(std::uint32_t));  // help ID, extended style
    const auto style = reader.Read<std::uint32_t>();
    const auto count = reader.Read<std::uint16_t>();
    DialogTemplate result;
    result.size = reader.ReadRect();
    reader.SkipNameOrNumber();  // menu
    reader.SkipNameOrNumber();  // window class
    reader.SkipText();          // title
    if (style & kSetFont) {
        result.pointSize = reader.Read<std::uint16_t>();
        reader.Skip(sizeof(std::uint16_t) + 2);  // weight, italic, character set
        reader.SkipText();                       // typeface
    }
    for (std::uint16_t i = 0; i < count && reader.Ok(); ++i) {
        reader.AlignToDword();
        reader.Skip(3 * sizeof(std::uint32_t));  // help ID, extended style, style
        result.controls.push_back(reader.ReadRect());
        reader.Skip(sizeof(std::uint32_t));         // ID
        reader.SkipNameOrNumber();                  // window class
        reader.SkipNameOrNumber();                  // title
        reader.Skip(reader.Read<std::uint16_t>());  // creation data
    }
    if (!reader.Ok())
        return std::nullopt;
    return result;
}

}  // namespace korwin
