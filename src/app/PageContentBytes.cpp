#include "app/PageContentBytes.h"

#include "platform/Base64.h"

namespace {

QByteArray decodeBase64(QByteArrayView text)
{
    // Checked when it was read, so this cannot fail; were it to, the page would read as empty and
    // a save would still write the stored text back unchanged.
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(text.data(), text.size()), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

PageContentBytes PageContentBytes::fromStoredBase64(const QByteArray& document, qsizetype offset, qsizetype length)
{
    PageContentBytes content;
    if (length > 0)
        content.m_stored = std::make_shared<Stored>(Stored { document, offset, length, nullptr });
    return content;
}

QByteArrayView PageContentBytes::storedText() const
{
    return QByteArrayView(m_stored->document).sliced(m_stored->offset, m_stored->length);
}

const QByteArray& PageContentBytes::bytes() const
{
    if (!m_stored)
        return m_bytes;
    if (!m_stored->decoded)
        m_stored->decoded = std::make_unique<QByteArray>(decodeBase64(storedText()));
    return *m_stored->decoded;
}

bool PageContentBytes::isEmpty() const
{
    return m_stored ? m_stored->length == 0 : m_bytes.isEmpty();
}

QByteArray PageContentBytes::leadingBytes(qsizetype count) const
{
    if (!m_stored || m_stored->decoded)
        return bytes().left(count);
    // Four characters of Base64 carry three bytes.
    const qsizetype characters = std::min(m_stored->length, (count + 2) / 3 * 4);
    return decodeBase64(storedText().first(characters)).left(count);
}

qsizetype PageContentBytes::base64Size() const
{
    return m_stored ? m_stored->length : (m_bytes.size() + 2) / 3 * 4;
}

void PageContentBytes::appendBase64(QByteArray& out) const
{
    if (m_stored)
        out += storedText();
    else
        ::appendBase64(out, m_bytes);
}
