#include "Corestead/config/CCrc32.h"

#include "PlatformOs/TextCodec.h"

#include <QString>

CCrc32::CCrc32()
{
    init_table();
}

CCrc32::~CCrc32() = default;

void CCrc32::init_table()
{
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        m_table[i] = c;
    }
}

std::uint32_t CCrc32::Update(std::uint32_t crc, const unsigned char* data, std::size_t length) const
{
    std::uint32_t c = ~crc;
    for (std::size_t i = 0; i < length; ++i)
        c = m_table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return ~c;
}

unsigned int CCrc32::crc32(const unsigned char* data, int length) const
{
    if (data == nullptr || length <= 0)
        return 0;
    return Update(0, data, static_cast<std::size_t>(length));
}

unsigned int CCrc32::crc32(const QString& text, int length) const
{
    std::string bytes;
    if (length < 0) {
        bytes = platform::ToAnsi(text).value_or(std::string());
        bytes.push_back('\0');
    } else {
        bytes = platform::ToAnsi(text.left(length)).value_or(std::string());
    }
    return Update(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
